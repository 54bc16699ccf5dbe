// A run in a few lines of Markdown, fit for a CI step summary or a comment
// on a pull request: the counts, then the most differing pairs (up to 20)
// with their share, each linked to its card on the report page.
#pragma once

#include <cstddef>
#include <string>

#include "report/ReportData.h"

namespace quirn {

// content's pairs must be in the page's order (SortForPage), so that the
// n-th differing pair is the page's card "pair-n". pageLink is the page's
// path relative to the summary's folder ("/" between folders); empty: no
// report, and the names stand without links.
std::string MarkdownSummary(const TReportContent& content, const std::string& pageLink, std::size_t most = 20);

// Text that Markdown shows as itself in a table cell or a link's text:
// every character Markdown could read as markup (emphasis, code, links,
// autolinks, tables, lists, entities) escaped with a backslash, line ends
// and control characters as spaces.
std::string MarkdownText(const std::string& text);

}  // namespace quirn
