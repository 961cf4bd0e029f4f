/*
 * Counts the elements of a shape, where an empty shape gives 1 as a scalar needs, and formats
 * shapes as text.
 */
#include "core/infer/ndarray.h"

#include <limits>

namespace quorlith {

std::size_t shape_element_count(const Shape& shape) {
  std::size_t count = 1;
  for (std::size_t dim : shape) {
    // Dividing the limit finds the overflow before multiplying; a zero dimension must not reach
    // the division.
    if (dim != 0 && count > std::numeric_limits<std::size_t>::max() / dim) {
      internal_error("array shape overflows");
    }
    count *= dim;
  }
  return count;
}

std::string shape_text(const Shape& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i != 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + ")";
}

}  // namespace quorlith
