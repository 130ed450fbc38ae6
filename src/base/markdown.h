#ifndef QUARVEL_BASE_MARKDOWN_H_
#define QUARVEL_BASE_MARKDOWN_H_

#include <string>
#include <string_view>

namespace quarvel::base {

// Texts read from the sources (titles, labels, ids, names, summaries) as
// Markdown that shows them literally: no emphasis, link, image, HTML or
// block structure can come from them. Every source text that the language
// server or a report puts into Markdown goes through one of the two.

// text with a backslash before every ASCII punctuation character.
std::string MarkdownText(std::string_view text);

// text as one code span: fenced by more backticks than its longest run,
// padded with a blank when it starts or ends with a blank or a backtick, and
// with its line breaks as blanks, so that the span can neither close early
// nor be cut by a new block. An empty text gives a span of one blank.
std::string MarkdownCode(std::string_view text);

}  // namespace quarvel::base

#endif
