#pragma once

// The members of `OpenJtalk` as both flavours share them: the repr and the members
// that run one core operation on the analyzer (operations.h), `analyze` and
// `use_user_dict`. Making the analyzer is each flavour's own (a constructor; the
// asyncio `new`). The object holds the analyzer, a shared handle: every synthesizer
// built on it shares its records.

#include <Python.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/talk/text_analysis.h"
#include "engine/talk/user_dict/use_user_dict.h"
#include "open_jtalk/open_jtalk.h"
#include "python/args.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/operations.h"
#include "python/return_values.h"
#include "python/talk_records.h"
#include "python/user_dict_members.h"

namespace quorlith::python {

inline constexpr const char* kOpenJtalkClassName = "OpenJtalk";

// The parameter of the constructor and of the asyncio `new`.
inline constexpr std::array<const char*, 1> kOpenJtalkDictDir = {"open_jtalk_dict_dir"};

// What the members that run on the analyzer share: the class and the payload.
struct OpenJtalkMember {
  static constexpr const char* kClassName = kOpenJtalkClassName;
  using Payload = OpenJtalk;
  template <class Frame>
  static PyTypeObject* type() {
    return Frame::open_jtalk_type();
  }
};

struct Analyze : OpenJtalkMember {
  static constexpr const char* kName = "analyze";
  static constexpr std::array<const char*, 1> kPositional = {"text"};
  static constexpr std::size_t kRequired = 1;
  static constexpr const char* kDoc = "analyze($self, text)\n--\n\n";

  template <class Frame>
  using Request = typename Frame::Text;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* text) {
    return extract_text_arg(v[0], "text", text);
  }
  template <class Frame>
  static auto run(const OpenJtalk& analyzer, Request<Frame> text) {
    return text_to_accent_phrases<typename Frame::Execution>(analyzer, text);
  }
  static PyObject* to_python(const OpenJtalk&, Result<std::vector<AccentPhrase>> outcome) {
    return result_into_py(std::move(outcome), accent_phrases_to_python);
  }
};

// The words that count are those of the dictionary when the operation starts.
struct UseUserDict : OpenJtalkMember {
  static constexpr const char* kName = "use_user_dict";
  static constexpr std::array<const char*, 1> kPositional = {"user_dict"};
  static constexpr std::size_t kRequired = 1;
  static constexpr const char* kDoc = "use_user_dict($self, user_dict)\n--\n\n";

  // Our own reference: the dictionary stays alive should its object go meanwhile.
  template <class Frame>
  using Request = std::shared_ptr<UserDict>;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* words) {
    *words = user_dict_argument(v[0], Frame::user_dict_type(), "user_dict");
    return *words != nullptr;
  }
  template <class Frame>
  static auto run(const OpenJtalk& analyzer, Request<Frame> words) {
    return use_user_dict<typename Frame::Execution>(analyzer, *words);
  }
  static PyObject* to_python(const OpenJtalk&, const Result<void>& outcome) {
    return none_or_raise(outcome);
  }
};

template <class Frame>
struct OpenJtalkMembers {
  static PyObject* repr(PyObject* self) {
    OpenJtalk* analyzer = receiver<OpenJtalk>(self, Frame::open_jtalk_type(), kOpenJtalkClassName);
    if (analyzer == nullptr) return nullptr;
    return class_repr(flavour_name(Frame::kFlavour), kOpenJtalkClassName, debug_text(*analyzer))
        .release();
  }
};

}  // namespace quorlith::python
