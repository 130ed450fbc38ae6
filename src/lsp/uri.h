#ifndef QUARVEL_LSP_URI_H_
#define QUARVEL_LSP_URI_H_

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::lsp {

// The path of a "file://" URI, percent-decoded and cleaned lexically; nullopt
// for any other scheme, a host other than "" or "localhost", or a path that
// decodes to a NUL byte.
std::optional<std::string> PathOf(std::string_view uri);

// The "file://" URI of an absolute path: every byte but the unreserved ones
// and "/" percent-encoded.
std::string FileURI(std::string_view path);

}  // namespace quarvel::lsp

#endif
