// The report as one HTML page that works offline from the disk: counts and
// options on top, then failed pairs and names without a counterpart, then
// one card per differing pair (most differing first) with its four
// pictures, then the identical pairs' names in a closed section. Every
// name is text; the page's only code is its own inline script and style,
// which the page's Content-Security-Policy admits by nonce, with pictures
// from the page's own folder or data: URIs and nothing else.
#pragma once

#include <string>

#include "report/ReportData.h"

namespace quirn {

// The page. nonce (base64) admits the inline style and script.
std::string ReportPage(const TReportContent& content, const std::string& nonce);

// A fresh nonce: 18 random bytes in base64 (24 characters).
std::string NewNonce();

// The share of differing pixels for people: "12.34 %", "< 0.01 %" for a
// few pixels of a large picture, "0 %" for none.
std::string SharePercent(double share);

// Seconds for people: "0.4 s", "12 s", "3 min 05 s", "1 h 02 min".
std::string DurationText(double seconds);

// Entries in the order of the page: differing pairs by falling share (then
// by name), failed pairs and identical pairs by name.
void SortForPage(std::vector<TReportEntry>& pairs);

}  // namespace quirn
