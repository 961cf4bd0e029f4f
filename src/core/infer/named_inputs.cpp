/*
 * Gathers the names, tensors and arrays of one run in parallel vectors, where one index means the
 * same input in each. A push creates a tensor over the array's existing buffer, without copying
 * elements, and then moves the array in to keep that buffer alive.
 */
#include "core/infer/named_inputs.h"

#include "core/infer/runtimes/ort_status.h"

namespace quorlith {

void NamedInputs::reserve(std::size_t count) {
  names_.reserve(count);
  raw_values_.reserve(count);
  values_.reserve(count);
  arrays_.reserve(count);
}

template <class T>
CauseOr<void> NamedInputs::push_array(const char* name, NdArray<T> array, int element_type) {
  // Growing before the tensor exists means no failed allocation can leak it later. A full list of
  // 3 asks for room for 7, and an empty one for 1.
  if (names_.size() == names_.capacity()) reserve(names_.size() * 2 + 1);
  std::int64_t shape[8];
  if (array.ndim() > std::size(shape)) return make_cause("too many dimensions for an input");
  for (std::size_t i = 0; i < array.ndim(); ++i)
    shape[i] = static_cast<std::int64_t>(array.shape()[i]);
  QL_TRY_ASSIGN(const OrtMemoryInfo* memory, cpu_memory_info());
  OrtValue* raw = nullptr;
  QL_TRY(ort_check(ort_api().CreateTensorWithDataAsOrtValue(
      memory, array.raw(), array.size() * sizeof(T), shape, array.ndim(), element_type, &raw)));
  // Nothing below allocates: every vector has room.
  names_.push_back(name);
  // This is a plain alias of the handle that values_ holds.
  raw_values_.push_back(raw);
  values_.emplace_back(raw);
  arrays_.emplace_back(std::move(array));
  return {};
}

CauseOr<void> NamedInputs::push(const char* name, ArrayF32 array) {
  return push_array(name, std::move(array), ort::kFloat);
}

CauseOr<void> NamedInputs::push(const char* name, ArrayI64 array) {
  return push_array(name, std::move(array), ort::kInt64);
}

}  // namespace quorlith
