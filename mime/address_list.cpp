/*
 * Reads an address field one character at a time into a Mailbox, handing it to Finish at each
 * comma or semicolon and at the end. Quoted text is unquoted into whichever part is being read.
 * Comments are skipped, with their nesting counted up to kMaxCommentDepth. A colon throws away the
 * group name read so far. Finish checks each mailbox, decodes its name and appends it while under
 * the limit; an empty mailbox adds nothing, so "undisclosed-recipients:;" yields no mailboxes.
 */
#include "mime/address_list.h"

#include "mime/header_word.h"
#include "platform/text/ascii_text.h"

namespace {

// Comments nest; a hostile header must not nest them without end.
constexpr int kMaxCommentDepth = 32;

// One mailbox as it is read: the text outside angle brackets (comments gone, quoted strings
// unquoted) and the text inside them.
struct Mailbox {
    std::string phrase;
    std::string angle;
    bool hasAngle = false;
    // A mailbox between two commas or after a group's colon is empty; "<>" is not, since it has an
    // angle.
    bool empty() const { return !hasAngle && TrimBlanks(phrase).empty(); }
};

// Blanks, tabs and line breaks inside a name become single spaces.
std::string CollapseWhiteSpace(std::string_view text)
{
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (IsBlankOrLineBreak(c)) {
            // A run of white space becomes one space only when text follows, so " a \t b " becomes
            // "a b".
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

bool Finish(const Mailbox& box, std::size_t limit, std::vector<CMailAddress>& mailboxes, std::string& problem)
{
    if (box.empty())
        return true;
    CMailAddress mailbox;
    if (box.hasAngle) {
        mailbox.address = std::string(TrimBlanks(box.angle));
        if (!DecodeEncodedWords(CollapseWhiteSpace(box.phrase), mailbox.displayName, problem)) {
            problem = "a name holds " + problem;
            return false;
        }
        // Collapsed again, since the decoded words can bring white space of their own.
        mailbox.displayName = CollapseWhiteSpace(mailbox.displayName);
    } else {
        // Without angle brackets the whole phrase is the address, so "a b@x" fails below for its
        // blank.
        mailbox.address = std::string(TrimBlanks(box.phrase));
    }
    // "<>" ends here as a mailbox with no address.
    if (mailbox.address.empty()) {
        problem = QuotedText(mailbox.displayName, 60) + " has no address";
        return false;
    }
    for (const char c : mailbox.address) {
        if (c == ' ' || c == '\t' || c == '<' || c == '>' || c == '"' || IsAsciiControl(c)) {
            problem = QuotedText(CollapseWhiteSpace(mailbox.address), 60) + " is not an address";
            return false;
        }
    }
    // The limit counts mailboxes already in the vector, including any the caller passed in: with
    // limit 2 and one given in, one more fits and the next fails.
    if (mailboxes.size() >= limit) {
        problem = "more than " + std::to_string(limit) + " recipients";
        return false;
    }
    mailboxes.push_back(std::move(mailbox));
    return true;
}

}  // namespace

bool ParseAddressList(std::string_view value, std::size_t limit, std::vector<CMailAddress>& mailboxes,
                      std::string& problem)
{
    Mailbox box;
    bool inAngle = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        std::string& into = inAngle ? box.angle : box.phrase;
        if (c == '"') {
            // A backslash takes the next character as it is; the quotes themselves are dropped.
            std::size_t end = i + 1;
            for (; end < value.size() && value[end] != '"'; ++end) {
                if (value[end] == '\\' && end + 1 < value.size())
                    ++end;
                into += value[end];
            }
            if (end == value.size()) {
                problem = "a quoted name is not closed";
                return false;
            }
            i = end;
        } else if (c == '(') {
            int depth = 1;
            // The loop leaves i one past the closing parenthesis; the step back below lets the
            // outer ++i land there.
            for (++i; i < value.size() && depth > 0; ++i) {
                if (value[i] == '\\') {
                    ++i;
                } else if (value[i] == '(' && ++depth > kMaxCommentDepth) {
                    problem = "comments nested too deep";
                    return false;
                } else if (value[i] == ')') {
                    --depth;
                }
            }
            if (depth > 0) {
                problem = "a comment is not closed";
                return false;
            }
            --i;
            // A comment separates words like a blank, so "John(x)Smith" gives the phrase "John
            // Smith"; inside angle brackets it leaves nothing.
            if (!inAngle)
                box.phrase += ' ';
        } else if (inAngle) {
            if (c == '<') {
                problem = "an angle bracket inside another";
                return false;
            }
            if (c == '>')
                inAngle = false;
            else
                box.angle += c;
        } else if (c == '<') {
            if (box.hasAngle) {
                problem = "a mailbox has two addresses in angle brackets";
                return false;
            }
            box.hasAngle = inAngle = true;
        } else if (c == ':') {
            box = {};  // a group's name ends at its colon and names no one
        } else if (c == ',' || c == ';') {
            if (!Finish(box, limit, mailboxes, problem))
                return false;
            // Each finished mailbox starts a fresh one, so a second name cannot join the first.
            box = {};
        } else {
            box.phrase += c;
        }
    }
    // The last mailbox needs no comma; Finish takes it here.
    if (inAngle) {
        problem = "an angle bracket is not closed";
        return false;
    }
    return Finish(box, limit, mailboxes, problem);
}
