/*
 * Shows a compiled help file in a wxHtmlWindow through a "quillohelp:" file-system handler.
 * HtmlHelpA locates and opens the file, makes it the current book, registers the handler once, and
 * has one shared viewer frame load the topic. The handler then reads each page the window requests
 * from that book. Links with other protocols open in the browser. The viewer pointer, the book and
 * its name are process-wide statics that later calls replace.
 */
#include "platform/ui/html_help.h"

#include "platform/ui/chm_file.h"
#include "platform/ui/shell_launch.h"

#include <climits>
#include <memory>
#include <unistd.h>
#include <sys/stat.h>

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>

namespace {

constexpr const char* kProtocol = "quillohelp";

// The open help file, served to the HTML window as "quillohelp:/page.html".
std::shared_ptr<CChmFile>& OpenBook()
{
    static std::shared_ptr<CChmFile> book;
    return book;
}

std::string& BookName()
{
    static std::string name;
    return name;
}

class HelpFileSystem : public wxFileSystemHandler {
public:
    bool CanOpen(const wxString& location) override { return GetProtocol(location) == kProtocol; }

    wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override
    {
        // The local copy keeps the book alive while a page is read, even if a later HtmlHelpA call
        // replaces the shared one.
        std::shared_ptr<CChmFile> book = OpenBook();
        if (!book)
            return nullptr;
        std::string name = GetRightLocation(location).utf8_string();
        // Names inside the book begin with '/', so "index.html" becomes "/index.html".
        if (name.empty() || name.front() != '/')
            name.insert(name.begin(), '/');
        std::string bytes;
        if (!book->Read(name, bytes))
            return nullptr;
        // The input stream takes its own copy of what the output stream holds.
        wxMemoryOutputStream buffer;
        buffer.Write(bytes.data(), bytes.size());
        // The MIME type and anchor are taken from the requested location.
        return new wxFSFile(new wxMemoryInputStream(buffer), location, GetMimeTypeFromExt(location), GetAnchor(location),
                            wxDateTime::Now());
    }
};

class HelpPage : public wxHtmlWindow {
public:
    explicit HelpPage(wxWindow* parent) : wxHtmlWindow(parent, wxID_ANY) {}

    void OnLinkClicked(const wxHtmlLinkInfo& link) override
    {
        wxString href = link.GetHref();
        wxString protocol = href.BeforeFirst(':', nullptr);
        bool outside = href.Find(':') != wxNOT_FOUND && protocol != kProtocol && protocol.length() > 1;
        if (outside) {
            LaunchInBrowser(href.utf8_string());
            return;
        }
        wxLogNull quiet;  // a broken link inside the file shows nothing rather than a box
        LoadPage(href);
    }
};

class HelpViewer : public wxFrame {
public:
    HelpViewer()
        : wxFrame(nullptr, wxID_ANY, "Quillo Help", wxDefaultPosition, wxSize(560, 480))
    {
        m_page = new HelpPage(this);
        m_page->SetName("help page");
        // "%s" sets the frame's title to the loaded page's title.
        m_page->SetRelatedFrame(this, "%s");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_page, 1, wxEXPAND);
        SetSizer(sizer);
        // Closing clears the shared pointer so the next HtmlHelpA builds a new viewer; Skip lets
        // the frame close normally.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            s_viewer = nullptr;
            event.Skip();
        });
    }
    ~HelpViewer() override
    {
        // The pointer is cleared only while it still names this viewer.
        if (s_viewer == this)
            s_viewer = nullptr;
    }

    bool ShowTopic(const std::string& topic)
    {
        wxLogNull quiet;
        // Topics already begin with '/', giving locations like "quillohelp:/page.html".
        return m_page->LoadPage(wxString(kProtocol) + ":" + wxString::FromUTF8(topic.c_str()));
    }
    wxString Location() const { return m_page->GetOpenedPage(); }

    static HelpViewer* s_viewer;

private:
    HelpPage* m_page = nullptr;
};

HelpViewer* HelpViewer::s_viewer = nullptr;

// A symbolic link does not count: the help file is read only through its own name.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a symbolic link is not a regular file here.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the string.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    // "/usr/bin/quillo" gives "/usr/bin".
    return path.substr(0, path.rfind('/'));
}

}  // namespace

std::string LocateHelpFile(const std::string& file)
{
    if (file.empty())
        return {};
    // A name containing a slash is used as given and never searched for.
    if (file.find('/') != std::string::npos)
        return IsRegularFile(file) ? file : std::string();
    if (IsRegularFile(file))
        return file;
    const std::string folder = ExecutableFolder();
    std::string beside = folder + "/" + file;
    if (IsRegularFile(beside))
        return beside;
    // The macro is a string literal joined to the surrounding "/" pieces at compile time.
    std::string installed = folder + "/" QUILLO_DATA_FROM_BIN "/" + file;
    return IsRegularFile(installed) ? installed : std::string();
}

HelpWindowHandle HtmlHelpA(const CWnd*, const char* file, unsigned command, std::uintptr_t data)
{
    // The owner argument is ignored; only HH_DISPLAY_TOPIC with a file is handled.
    if (command != HH_DISPLAY_TOPIC || file == nullptr)
        return nullptr;
    if (wxTheApp == nullptr || !wxTheApp->IsGUI())
        return nullptr;
    std::string path = LocateHelpFile(file);
    if (path.empty())
        return nullptr;
    auto book = std::make_shared<CChmFile>();
    if (!book->Open(path))
        return nullptr;
    // A nonzero data value is read as a pointer to a NUL-terminated topic name.
    std::string topic = data != 0 ? std::string(reinterpret_cast<const char*>(data)) : book->DefaultTopic();
    if (topic.empty())
        return nullptr;
    if (topic.front() != '/')
        topic.insert(topic.begin(), '/');

    // The handler is added once per process; later calls reuse it.
    static bool registered = false;
    if (!registered) {
        wxFileSystem::AddHandler(new HelpFileSystem);
        registered = true;
    }
    // The book is replaced only after the file opened and a topic was found; earlier failures
    // leave the viewer on its previous book.
    OpenBook() = book;
    BookName() = file;
    if (HelpViewer::s_viewer == nullptr)
        HelpViewer::s_viewer = new HelpViewer;
    HelpViewer* viewer = HelpViewer::s_viewer;
    // When the topic fails to load, null is returned, but the viewer and the new book stay in
    // place.
    if (!viewer->ShowTopic(topic))
        return nullptr;
    viewer->Show();
    viewer->Raise();
    return viewer;
}

std::string HelpViewerPage()
{
    if (HelpViewer::s_viewer == nullptr)
        return {};
    wxString location = HelpViewer::s_viewer->Location();
    wxString prefix = wxString(kProtocol) + ":";
    if (location.StartsWith(prefix))
        location = location.Mid(prefix.length());
    // BookName "Quillo.chm" with location "quillohelp:/index.html" gives "Quillo.chm:/index.html";
    // the book name is the file argument as passed, not the located path.
    return BookName() + ":" + location.utf8_string();
}
