// The page's style sheet and script (page.css, page.js beside this file),
// built into the program so that a report needs no other file.
#pragma once

namespace quirn {

extern const char kPageStyle[];
extern const char kPageScript[];

}  // namespace quirn
