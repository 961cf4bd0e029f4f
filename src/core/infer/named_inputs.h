#pragma once

// The inputs of one run: (name, runtime value) pairs in signature order. Each
// value is a tensor over the buffer of an array that the list owns, so the
// buffer lives exactly as long as the value.

#include <variant>
#include <vector>

#include "base/result.h"
#include "core/infer/ndarray.h"
#include "core/infer/runtimes/ort_handles.h"

namespace quorlith {

class NamedInputs {
 public:
  NamedInputs() = default;
  NamedInputs(NamedInputs&&) = default;
  NamedInputs& operator=(NamedInputs&&) = default;

  // Wraps the array's buffer in a runtime tensor and appends it under `name`
  // (a text of static lifetime). The runtime's refusal is returned.
  CauseOr<void> push(const char* name, ArrayF32 array);
  CauseOr<void> push(const char* name, ArrayI64 array);

  void reserve(std::size_t count);
  std::size_t size() const { return names_.size(); }
  const std::vector<const char*>& names() const { return names_; }
  const std::vector<const OrtValue*>& values() const { return raw_values_; }

 private:
  template <class T>
  CauseOr<void> push_array(const char* name, NdArray<T> array, int element_type);

  // Moving an array keeps its buffer, so the values stay valid as this grows.
  std::vector<std::variant<ArrayF32, ArrayI64>> arrays_;
  std::vector<ValuePtr> values_;
  std::vector<const char*> names_;
  std::vector<const OrtValue*> raw_values_;
};

}  // namespace quorlith
