#pragma once

// The failures that argument and record conversions raise, as helpers that set the
// Python error and return false, so that a converter can `return fail_...(...)`.

#include <string>
#include <string_view>

#include "python/py_ref.h"

namespace quorlith::python {

// str() of the object's type: "<class 'bytes'>".
std::string type_text(PyObject* obj);
// str() of any object, or "" with the error cleared.
std::string str_text(PyObject* obj);

// TypeError "'{type of obj}' object cannot be cast as '{expected}'".
bool fail_cast(PyObject* obj, const char* expected);
bool fail_type(std::string_view message);
bool fail_value(std::string_view message);
// A record reader's own failure ("missing field `x`", "Number is NaN"): RuntimeError.
bool fail_read(std::string_view message);
// OverflowError "out of range integral type conversion attempted".
bool fail_out_of_range_integral();

// The argument rule (prefix_argument_error) on the pending error.
bool fail_named(const char* name);

// The pending error becomes the `__cause__` of InvalidQueryError "不正な{term}です".
bool fail_invalid_query(std::string_view term);

}  // namespace quorlith::python
