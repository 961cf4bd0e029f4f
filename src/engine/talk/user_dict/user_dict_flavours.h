#pragma once

// Saving and loading a user dictionary in an execution flavour: the file step runs on
// the calling thread for SingleTasked (the result itself) and as a job on the shared
// pool for BlockingThreadPool (a Task). Each job owns what it needs.
//
//   auto saved = save_user_dict<asyncs::BlockingThreadPool>(dict, path);
//   QL_TRY(saved.wait());

#include <memory>
#include <string>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "engine/talk/user_dict/user_dict.h"

namespace quorlith {

// The text is built under the lock on the calling thread, the file written by the flavour.
template <class Flavour>
auto save_user_dict(const UserDict& dict, std::string path) {
  return Flavour::run([text = dict.serialize(), path = std::move(path)]() -> Result<void> {
    return write_user_dict_file(path, text);
  });
}

// The file is read, parsed and merged into the dictionary by the flavour.
template <class Flavour>
auto load_user_dict(std::shared_ptr<UserDict> dict, std::string path) {
  return Flavour::run([dict = std::move(dict), path = std::move(path)]() -> Result<void> {
    return dict->load(path);
  });
}

}  // namespace quorlith
