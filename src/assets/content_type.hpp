#pragma once
// The content type of a served asset: by its leading bytes first, then by
// the ending of the requested path.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pluv::assets {

// The type recognised from the leading bytes: common file signatures, an XML
// declaration, the HTML patterns of the WHATWG MIME Sniffing Standard, or
// "text/plain" for a byte-order mark. Nothing when none matches.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type for the text after the last "." of `path` (the whole path when it
// has no "."), from the shell's endings table; "text/html" otherwise.
std::string_view content_type_for_path(std::string_view path);

// The rule the server applies: recognition by content unless the path ends
// with ".svg", where a recognised type other than "text/plain" wins; then the
// endings table.
std::string_view content_type_of(std::span<const std::uint8_t> bytes, std::string_view lookup_path);

}  // namespace pluv::assets
