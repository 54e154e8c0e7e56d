// Texts and addresses that more than one window shows or opens: the
// program's name and version (the main dialog's caption and the about
// text's first line), the home page and the author's mail address.
#pragma once

namespace ql {

inline constexpr char kAppCaption[] = "Quietlynx V3.41";
inline constexpr char HomepageUrl[] = "http://www.quietlynx.example/";
inline constexpr char AuthorMailAddress[] = "autor@quietlynx.example";

}  // namespace ql
