#pragma once

// A minimal owned N-dimensional array: a shape and its elements in row-major
// order, always contiguous.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"

namespace quorlith {

using Shape = std::vector<std::size_t>;

// Element count of a shape; an overflow is an internal fault.
std::size_t shape_element_count(const Shape& shape);
// "(2, 3)"; "(5)"; "()".
std::string shape_text(const Shape& shape);

template <class T>
class NdArray {
 public:
  NdArray() : shape_{0} {}
  NdArray(Shape shape, std::vector<T> data) : shape_(std::move(shape)), data_(std::move(data)) {
    if (shape_element_count(shape_) != data_.size()) internal_error("array shape does not fit");
  }
  static NdArray vector(std::vector<T> data) {
    const std::size_t n = data.size();
    return NdArray({n}, std::move(data));
  }
  static NdArray scalar(T value) { return NdArray({}, {value}); }

  const Shape& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t size() const { return data_.size(); }
  const std::vector<T>& data() const { return data_; }
  std::vector<T>& data() { return data_; }
  T* raw() { return data_.data(); }
  const T* raw() const { return data_.data(); }

  // Same elements under another shape of the same element count.
  NdArray reshaped(Shape shape) && { return NdArray(std::move(shape), std::move(data_)); }
  // Takes the buffer out; the array is left empty.
  std::vector<T> into_vec() && { return std::move(data_); }

  friend bool operator==(const NdArray&, const NdArray&) = default;

 private:
  Shape shape_;
  std::vector<T> data_;
};

using ArrayF32 = NdArray<float>;
using ArrayI64 = NdArray<std::int64_t>;

// One output of a run, as an owned array of its element type.
using OutputTensor = std::variant<ArrayF32, ArrayI64>;

}  // namespace quorlith
