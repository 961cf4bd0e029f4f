#pragma once

// Files for the model tests: fixture paths, temporary copies, open descriptors.

#include <string>

namespace quorlith::testing {

// A fixture archive under the build's fixtures/voice_models/.
std::string voice_model_fixture(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A fresh directory removed with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The number of descriptors this process has open.
int open_descriptor_count();

// The bytes of a model entry in the placeholder fixtures.
std::string placeholder_model(const std::string& name);

}  // namespace quorlith::testing
