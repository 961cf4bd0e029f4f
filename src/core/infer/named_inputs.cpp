#include "core/infer/named_inputs.h"

#include "core/infer/runtimes/ort_status.h"

namespace quorlith {

template <class T>
CauseOr<void> NamedInputs::push_array(const char* name, NdArray<T> array, int element_type) {
  auto owned = std::make_unique<std::variant<ArrayF32, ArrayI64>>(std::move(array));
  NdArray<T>& stored = std::get<NdArray<T>>(*owned);
  std::vector<std::int64_t> shape(stored.shape().begin(), stored.shape().end());
  QL_TRY_ASSIGN(const OrtMemoryInfo* memory, cpu_memory_info());
  OrtValue* raw = nullptr;
  QL_TRY(ort_check(ort_api().CreateTensorWithDataAsOrtValue(memory, stored.raw(),
                                                            stored.size() * sizeof(T), shape.data(),
                                                            shape.size(), element_type, &raw)));
  ValuePtr value(raw);
  names_.reserve(names_.size() + 1);
  raw_values_.reserve(raw_values_.size() + 1);
  values_.reserve(values_.size() + 1);
  arrays_.reserve(arrays_.size() + 1);
  // Nothing below allocates.
  names_.push_back(name);
  raw_values_.push_back(value.get());
  values_.push_back(std::move(value));
  arrays_.push_back(std::move(owned));
  return {};
}

CauseOr<void> NamedInputs::push(const char* name, ArrayF32 array) {
  return push_array(name, std::move(array), ort::kFloat);
}

CauseOr<void> NamedInputs::push(const char* name, ArrayI64 array) {
  return push_array(name, std::move(array), ort::kInt64);
}

}  // namespace quorlith
