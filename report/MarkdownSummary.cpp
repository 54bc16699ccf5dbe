/*
 * Renders a run as a Markdown summary: a heading with the differing count, a counts table, a
 * ranked table of differing pairs, a list of failed pairs and a notice for an interrupt. Counts
 * also fills in the number of differing pairs that the heading and MostDiffering need, so it runs
 * first. Rank numbers count differing pairs in the content's order and must match the page's
 * "pair-n" anchors.
 */
#include "report/MarkdownSummary.h"

#include "platform/Text.h"
#include "report/HtmlText.h"
#include "report/ReportPage.h"

namespace quirn {

namespace {

std::string Link(const std::string& text, const std::string& pageLink, std::size_t rank) {
    if (pageLink.empty()) return text;
    // Ranks start at 1, so the third differing pair links to the page followed by "#pair-3".
    return "[" + text + "](" + PercentEncodePath(pageLink) + "#pair-" + std::to_string(rank) + ")";
}

std::string Counts(const TReportContent& content, std::size_t& differing) {
    std::size_t identical = 0, failed = 0, within = 0;
    for (const auto& entry : content.Pairs) {
        if (entry.Pair.Failed()) ++failed;
        else if (entry.Pair.Differs()) ++differing, within += entry.Pair.WithinBudget;
        else ++identical;
    }
    const std::string budget = within > 0 ? " (" + std::to_string(within) + " within budget)" : "";
    return "| pairs | identical | differing | failed | without a counterpart |\n|---:|---:|---:|---:|---:|\n| " +
           std::to_string(content.Pairs.size()) + " | " + std::to_string(identical) + " | " +
           std::to_string(differing) + budget + " | " + std::to_string(failed) + " | " +
           std::to_string(content.OneSided.size()) + " |\n";
}

std::string MostDiffering(const TReportContent& content, const std::string& pageLink, std::size_t most,
                          std::size_t differing) {
    if (differing == 0 || most == 0) return "";
    std::string text = "\n| # | pair | differing pixels | share |\n|---:|---|---:|---:|\n";
    std::size_t rank = 0;
    for (const auto& entry : content.Pairs) {
        if (!entry.Pair.Differs()) continue;
        // rank counts only differing pairs, so with most 20 the loop stops at the 21st differing
        // pair.
        if (++rank > most) break;
        text += "| " + std::to_string(rank) + " | " + Link(MarkdownText(entry.Pair.Name), pageLink, rank) + " | " +
                std::to_string(entry.Pair.Differing) + " | " + SharePercent(entry.Pair.Share()) +
                (entry.Pair.WithinBudget ? ", within budget" : "") + " |\n";
    }
    // With 25 differing pairs and most 20, this adds "and 5 more differing pairs".
    if (differing > most)
        text += "\nand " + std::to_string(differing - most) + " more differing pairs" +
                (pageLink.empty() ? "" : " on the [report](" + PercentEncodePath(pageLink) + ")") + ".\n";
    return text;
}

std::string Failures(const TReportContent& content, std::size_t most) {
    std::string text;
    std::size_t listed = 0;
    for (const auto& entry : content.Pairs)
        if (entry.Pair.Failed() && listed++ < most)
            text += "- " + MarkdownText(entry.Pair.Name) + ": " + MarkdownText(entry.Pair.Error) + "\n";
    return text.empty() ? "" : "\nFailed:\n\n" + text;
}

}  // namespace

std::string MarkdownText(const std::string& text) {
    std::string out;
    for (const char c : ValidUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        // Line ends and other control characters become spaces so that a name cannot break a table
        // row; bytes of 0x80 and above pass unescaped.
        if (byte < 0x20 || byte == 0x7F) out += ' ';
        else if (byte < 0x80 && std::string_view("\\`*_{}[]<>()#+-.!|~&@").find(c) != std::string::npos)
            out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

std::string MarkdownSummary(const TReportContent& content, const std::string& pageLink, std::size_t most) {
    std::size_t differing = 0;
    const std::string counts = Counts(content, differing);
    std::string text = "### Quirn: " + std::to_string(differing) + " of " + std::to_string(content.Pairs.size()) +
                       " pairs differ\n\n" + counts + MostDiffering(content, pageLink, most, differing) +
                       Failures(content, most);
    if (content.Run.NotCompared > 0)
        text += "\n**Interrupted: " + std::to_string(content.Run.NotCompared) + " pairs were not compared.**\n";
    return text;
}

}  // namespace quirn
