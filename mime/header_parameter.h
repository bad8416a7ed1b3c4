#pragma once
// The name parameters of an attachment's Content-Type and Content-Disposition fields.
#include <string>

// "name=" for Content-Type. A name that can go out as it stands is a token or a quoted string
// (with \" and \\); any other is written as encoded words inside the quotes, which is what
// readers that know nothing of RFC 2231 look for.
std::string NameParameter(const std::string& name);

// "filename=" for Content-Disposition: as NameParameter for a name that can go out as it
// stands; any other as the RFC 2231 form "filename*=utf-8''%XX..." in UTF-8, cut into numbered
// continuations ("filename*0*=utf-8''...; filename*1*=...") when it would not fit on a line.
std::string FileNameParameter(const std::string& name);
