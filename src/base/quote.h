#ifndef QUARVEL_BASE_QUOTE_H_
#define QUARVEL_BASE_QUOTE_H_

#include <ostream>
#include <string>
#include <string_view>

namespace quarvel::base {

// The "%q" form of messages: s in double quotes; '"' and '\' escaped with a
// backslash; \a \b \f \n \r \t \v for those controls; "\x" and two lower-case
// hex digits for other control bytes and for bytes that are not valid UTF-8;
// printable non-ASCII characters as they are, other non-ASCII ones as \uXXXX
// or \UXXXXXXXX.
std::string Quote(std::string_view s);

// Appends text as a text listing shows it: C0 control characters other than
// tab, DEL and the C1 controls (U+0080 to U+009F) written as Quote writes
// them ("\x1b", "\n", "\u009b"), so that no text taken from an input can
// move the cursor, retitle the window or hide what follows on a terminal;
// everything else, invalid bytes included, as it is.
void AppendShown(std::string& out, std::string_view text);
std::string Shown(std::string_view text);

// One line of a text listing: line, whose last byte is its newline, with
// every text in it shown as AppendShown shows it.
void AppendLine(std::string& out, std::string_view line);
void WriteLine(std::ostream& out, std::string_view line);

}  // namespace quarvel::base

#endif
