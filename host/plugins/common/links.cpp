/*
 * Filters launch arguments down to quillpost links, in their order and with duplicates kept.
 */
#include "plugins/common/links.h"

#include <algorithm>
#include <iterator>

namespace qp::plugins {

bool isQuillpostLink(std::string_view text) {
  // The scheme and its colon take 10 characters, so "quillpost:" alone fails and "quillpost:a"
  // passes.
  return uriScheme(text) == "quillpost" && text.size() > 10 && !os::hasSpaceOrControl(text);
}

std::vector<std::string> quillpostLinks(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(links),
               [](const std::string& argument) { return isQuillpostLink(argument); });
  return links;
}

}  // namespace qp::plugins
