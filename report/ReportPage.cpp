/*
 * Renders the whole HTML report as one string: the head with its policy and title, a header of
 * counts and options, then failed pairs, one-sided names, one card per differing pair and a
 * collapsed list of identical pairs, then the page script. The same nonce goes into the policy and
 * into the style and script tags, so one NewNonce value must serve a single ReportPage call. Cards
 * follow the order of content.Pairs and take their ranks from it, so SortForPage must run on the
 * entries first for the heading "most differing first" to hold.
 */
#include "report/ReportPage.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "report/HtmlText.h"
#include "report/PageAssets.h"

namespace quirn {

namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

// A name of the user's, isolated so that right-to-left text cannot reorder
// what surrounds it.
std::string Name(const std::string& name) { return "<bdi class=\"name\">" + HtmlEscape(name) + "</bdi>"; }

// The relative path is percent-encoded for use as a URL and then escaped, because it lands inside
// a quoted attribute.
std::string Url(const std::string& relative) { return HtmlEscape(PercentEncodePath(relative)); }

struct TCounts {
    std::size_t Pairs = 0, Identical = 0, Differing = 0, Failed = 0;
};

// Each entry increments exactly one count, with failure before difference as in the JSON counts,
// so Identical, Differing and Failed add up to Pairs.
TCounts CountPairs(const TReportContent& content) {
    TCounts counts;
    counts.Pairs = content.Pairs.size();
    for (const auto& entry : content.Pairs) {
        if (entry.Pair.Failed()) ++counts.Failed;
        else if (entry.Pair.Differs()) ++counts.Differing;
        else ++counts.Identical;
    }
    return counts;
}

// The policy blocks everything by default, allows images only from the page's origin or data:
// URIs, and admits style and script only when they carry this nonce. kPageStyle is inserted raw.
// The title reads, for example, "3 of 10 pairs differ".
std::string Head(const TCounts& counts, const std::string& nonce) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' data:; "
           "style-src 'nonce-" +
           nonce + "'; script-src 'nonce-" + nonce +
           "'; base-uri 'none'; form-action 'none'\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Quirn report: " +
           Number(counts.Differing) + " of " + Number(counts.Pairs) + " pairs differ</title>\n<style nonce=\"" + nonce +
           "\">" + kPageStyle + "</style>\n</head>\n";
}

std::string Summary(const TReportContent& content, const TCounts& counts) {
    const TReportRun& run = content.Run;
    std::string html = "<header>\n<h1>Quirn report</h1>\n<dl class=\"counts\">";
    // Each count gets an id "count-<id>", for example "count-one-sided".
    auto count = [&](const char* id, const char* label, std::size_t value) {
        html += "<div id=\"count-" + std::string(id) + "\"><dt>" + label + "</dt><dd>" + Number(value) + "</dd></div>";
    };
    count("pairs", "pairs compared", counts.Pairs);
    count("identical", "identical", counts.Identical);
    count("differing", "differing", counts.Differing);
    count("failed", "failed", counts.Failed);
    count("one-sided", "without a counterpart", content.OneSided.size());
    html += "</dl>\n<dl class=\"options\">";
    // Options show their Label here, while the JSON report keys them by Key.
    for (const auto& option : run.Options)
        html +=
            "<div><dt>" + HtmlEscape(option.Label) + "</dt><dd><bdi>" + HtmlEscape(option.Value) + "</bdi></dd></div>";
    html += "</dl>\n<p class=\"when\">Started " + HtmlEscape(run.Started) + ", took " + DurationText(run.Seconds) + ".";
    // The interruption note appears only when some pairs were left uncompared.
    if (run.NotCompared > 0)
        html += " <strong>Interrupted: " + Number(run.NotCompared) + " pairs were not compared.</strong>";
    html +=
        "</p>\n<p class=\"keys\">Keys: J / K next and previous pair; on a picture: F flip, O overlay, Esc close.</p>\n";
    return html + "</header>\n";
}

std::string Failures(const TReportContent& content, std::size_t failed) {
    // With no failures there is no section at all, not even a heading.
    if (failed == 0) return "";
    std::string html = "<section id=\"failed\">\n<h2>Failed pairs (" + Number(failed) + ")</h2>\n<ul>\n";
    for (const auto& entry : content.Pairs)
        if (entry.Pair.Failed())
            html += "<li>" + Name(entry.Pair.Name) + "<pre class=\"message\">" + HtmlEscape(entry.Pair.Error) +
                    "</pre></li>\n";
    return html + "</ul>\n</section>\n";
}

std::string OneSided(const TReportContent& content) {
    if (content.OneSided.empty()) return "";
    std::string html =
        "<section id=\"one-sided\">\n<h2>Without a counterpart (" + Number(content.OneSided.size()) + ")</h2>\n<ul>\n";
    for (const auto& one : content.OneSided) {
        // Side 2 reads the second source folder and any other side reads the first: Side 1 gives
        // Sources[0].
        const std::string& source = content.Run.Sources[one.Side == 2 ? 1 : 0];
        html += "<li>" + Name(one.Name) + " <span class=\"where\">only in picture " + std::to_string(one.Side) +
                "'s folder " + Name(source) + "</span></li>\n";
    }
    return html + "</ul>\n</section>\n";
}

// An empty className leaves out the class attribute. src and alt are inserted as given, so callers
// pass them already escaped. The width and height let the browser reserve space before a lazily
// loaded picture arrives.
std::string Image(const std::string& src, const std::string& className, const std::string& alt, int width, int height) {
    return "<img" + (className.empty() ? "" : " class=\"" + className + "\"") + " src=\"" + src + "\" alt=\"" + alt +
           "\" loading=\"lazy\" decoding=\"async\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\">";
}

// One of a card's pictures, linked to itself; under, when given, is a
// picture laid beneath it (picture 1, faded, beneath the difference marks).
std::string Figure(const std::string& role, const char* caption, const std::string& url, const std::string& name,
                   int width, int height, const std::string& under = "") {
    // A missing picture gets a placeholder without a link, so the card keeps its slot.
    if (url.empty())
        return "<figure class=\"missing\"><div class=\"none\">not available</div><figcaption>" + std::string(caption) +
               "</figcaption></figure>";
    const std::string src = Url(url);
    const std::string alt = std::string(caption) + " of " + HtmlEscape(name);
    // The under picture comes first inside the link, with class "faded" and an empty alt, and the
    // picture above it gets class "marks"; without under, neither class is set.
    const std::string beneath = under.empty() ? "" : Image(Url(under), "faded", "", width, height);
    return "<figure class=\"" + role + "\"><a href=\"" + src + "\" data-role=\"" + role + "\">" + beneath +
           Image(src, under.empty() ? "" : "marks", alt, width, height) + "</a><figcaption>" + caption +
           "</figcaption></figure>";
}

std::string Facts(const TReportPair& pair) {
    // Example: a 640 by 480 pair with 3072 differing pixels and a share of 0.01 reads "640 × 480"
    // and "3072 pixels differ (1.00 %)".
    std::string html = "<p class=\"facts\"><span>" + std::to_string(pair.Width) + " × " + std::to_string(pair.Height) +
                       "</span> <span class=\"differing\">" + Number(pair.Differing) + " pixels differ (" +
                       SharePercent(pair.Share()) + ")</span>";
    if (pair.WithinBudget) html += " <span class=\"budget\">within budget</span>";
    if (pair.Crop)
        html += " <span class=\"crop\">cut to " + std::to_string(pair.Crop->Width) + " × " +
                std::to_string(pair.Crop->Height) + " at " + std::to_string(pair.Crop->X) + ", " +
                std::to_string(pair.Crop->Y) + "</span>";
    return html + "</p>\n";
}

std::string Card(const TReportEntry& entry, std::size_t rank) {
    const TReportPair& p = entry.Pair;
    const TShownPictures& s = entry.Shown;
    // The extraction is shown at the crop's size when there is a crop; the other pictures use the
    // full size.
    const int cropW = p.Crop ? p.Crop->Width : p.Width, cropH = p.Crop ? p.Crop->Height : p.Height;
    // Without a crop, data-crop holds "0,0"; the id "pair-<rank>" matches the rank shown in the
    // heading.
    std::string html = "<article class=\"card\" id=\"pair-" + std::to_string(rank) + "\" tabindex=\"-1\" data-crop=\"" +
                       (p.Crop ? std::to_string(p.Crop->X) + "," + std::to_string(p.Crop->Y) : "0,0") + "\">\n";
    html += "<h3><span class=\"rank\">" + std::to_string(rank) + "</span> " + Name(p.Name) + "</h3>\n" + Facts(p);
    html += "<div class=\"pictures\">" + Figure("p1", "Picture 1", s.Picture1, p.Name, p.Width, p.Height) +
            Figure("p2", "Picture 2", s.Picture2, p.Name, p.Width, p.Height) +
            Figure("x", "Extraction", s.Extraction, p.Name, cropW, cropH) +
            Figure("d", "Difference", s.Difference, p.Name, p.Width, p.Height, s.Picture1) + "</div>\n";
    if (!s.Note.empty()) html += "<p class=\"note\">" + HtmlEscape(s.Note) + "</p>\n";
    html += "<p class=\"files\">picture 1: " + Name(p.Picture1) + "<br>picture 2: " + Name(p.Picture2);
    if (!p.Output.empty()) html += "<br>extraction: " + Name(p.Output);
    return html + "</p>\n</article>\n";
}

std::string Cards(const TReportContent& content, std::size_t differing) {
    std::string html =
        "<section id=\"differing\">\n<h2>Differing pairs (" + Number(differing) + "), most differing first</h2>\n";
    // The section and its heading stay even when no pair differs.
    if (differing == 0) html += "<p>No pair differs.</p>\n";
    // Ranks count only differing entries, from 1 up, in the order of content.Pairs.
    std::size_t rank = 0;
    for (const auto& entry : content.Pairs)
        if (entry.Pair.Differs()) html += Card(entry, ++rank);
    return html + "</section>\n";
}

std::string Identical(const TReportContent& content, std::size_t identical) {
    std::string html =
        "<details id=\"identical\">\n<summary>Identical pairs (" + Number(identical) + ")</summary>\n<ul>\n";
    for (const auto& entry : content.Pairs)
        if (!entry.Pair.Failed() && !entry.Pair.Differs()) html += "<li>" + Name(entry.Pair.Name) + "</li>\n";
    return html + "</ul>\n</details>\n";
}

}  // namespace

void SortForPage(std::vector<TReportEntry>& pairs) {
    // The sort is stable, so entries that compare equal, such as two with the same name, keep
    // their order. Non-differing entries, failed and identical alike, fall behind every differing
    // one and are ordered together by name.
    std::stable_sort(pairs.begin(), pairs.end(), [](const TReportEntry& a, const TReportEntry& b) {
        // When exactly one of the two differs, it goes first: a differing and b not returns true.
        if (a.Pair.Differs() != b.Pair.Differs()) return a.Pair.Differs();
        // Share ranks only differing pairs; shares of 0.3 and 0.1 put the 0.3 pair first.
        if (a.Pair.Differs() && a.Pair.Share() != b.Pair.Share()) return a.Pair.Share() > b.Pair.Share();
        return a.Pair.Name < b.Pair.Name;
    });
}

std::string ReportPage(const TReportContent& content, const std::string& nonce) {
    // Counts are computed once and passed to every section that shows a number, so the title, the
    // header and the section headings agree.
    const TCounts counts = CountPairs(content);
    std::string html = Head(counts, nonce) + "<body>\n" + Summary(content, counts) + "<main>\n" +
                       Failures(content, counts.Failed) + OneSided(content) + Cards(content, counts.Differing) +
                       Identical(content, counts.Identical) + "</main>\n";
    return html + "<script nonce=\"" + nonce + "\">" + kPageScript + "</script>\n</body>\n</html>\n";
}

std::string NewNonce() {
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::random_device random;
    std::uint8_t bytes[18];  // a multiple of 3: no padding
    // Only the low eight bits of each random_device value are used.
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random() & 0xFF);
    std::string nonce;
    // Every three bytes become four characters of the standard base64 alphabet, so 18 bytes give
    // 24 characters and no "=" padding.
    for (std::size_t i = 0; i < sizeof bytes; i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        // Shifts of 18, 12, 6 and 0 take the 24-bit group six bits at a time, highest first: bytes
        // 0, 0, 1 give indexes 0, 0, 0, 1, which is "AAAB".
        for (int shift = 18; shift >= 0; shift -= 6) nonce += kBase64[(group >> shift) & 63];
    }
    return nonce;
}

std::string SharePercent(double share) {
    // Zero or negative shares print "0 %", and shares below 0.0001 print "< 0.01 %". Larger shares
    // print as a percent: 0.1234 gives "12.34 %".
    if (share <= 0) return "0 %";
    if (share < 0.0001) return "< 0.01 %";
    char text[32];
    // The "%%" in the format writes a literal percent sign.
    std::snprintf(text, sizeof text, "%.2f %%", share * 100);
    return text;
}

std::string DurationText(double seconds) {
    char text[48];
    // Under 10 seconds one decimal is shown, so 0.43 gives "0.4 s"; under a minute, whole seconds,
    // so 12.4 gives "12 s".
    if (seconds < 10) std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 60) std::snprintf(text, sizeof text, "%.0f s", seconds);
    else {
        // The value is rounded to whole seconds first: 184.6 becomes 185, which reads "3 min 05
        // s". From an hour on, seconds are dropped: 3725 gives "1 h 02 min".
        const auto whole = static_cast<long long>(seconds + 0.5);
        if (whole < 3600) std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
        else std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
    }
    return text;
}

}  // namespace quirn
