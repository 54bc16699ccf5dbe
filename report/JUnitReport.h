// A run as JUnit XML, the form CI servers read test results in: one test
// suite, one test case per pair (classname the pair's folder, name its
// relative path), a failure for each differing or failed pair and, when
// one-sided files fail the run, for each file without a counterpart. A
// differing pair's pictures on the report are named as attachments in its
// system-out ("[[ATTACHMENT|path]]"), the form Jenkins and GitLab pick up.
#pragma once

#include <string>

#include "report/ReportData.h"

namespace quirn {

struct TJUnitOptions {
    // Files on one side only fail (--fail-on-difference); otherwise they
    // are skipped test cases.
    bool OneSidedFail = false;
    // Prefix of the report's picture paths (relative to the page's folder)
    // as the attachments name them: the page's folder as the user gave it,
    // ending in a delimiter, or empty when the paths stand as they are.
    std::string PictureFolder;
};

// content's pairs in the order given (the page's order once sorted).
std::string JUnitXml(const TReportContent& content, const TJUnitOptions& options);

}  // namespace quirn
