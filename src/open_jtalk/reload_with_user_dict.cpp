/*
 * Swaps the analyser's dictionary: the CSV goes to a temporary file, a compiler program turns it
 * into a second one, and load_with_user_dict loads that beside the system dictionary. Files and
 * compiler are handled before the analyzer's lock is taken, so runs go on meanwhile. Each failure
 * built here is a UseUserDict, with a DictLoadError beneath it unless the compiler never started.
 */
#include "open_jtalk/reload_with_user_dict.h"

#include "open_jtalk/mecab/dict_compiler.h"
#include "open_jtalk/mecab/temp_file.h"
#include "openjtalk/mecab.h"

namespace quorlith {
namespace {

constexpr const char* kReloadFunction = "Mecab_load_with_userdic";

Error reload_error(DictLoadError load_error) {
  return errors::UseUserDict{
      make_cause("辞書を読み込めませんでした。",
                 std::make_shared<const DictLoadError>(std::move(load_error)))};
}

// MeCab gets its paths through c_str(), which C code reads only up to the first NUL, so such a
// path would name another file.
bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace

Result<void> use_user_dict(const OpenJtalk& analyzer, std::string_view csv,
                           std::string_view compiler) {
  if (csv.empty()) return load_with_user_dict(analyzer, nullptr);

  // Both temporary files are locals of this function and so outlive the reload below, which reads
  // the output by its path.
  QL_TRY_ASSIGN(const TempFile source, TempFile::create("ql_user_dict_", ".csv"));
  QL_TRY(source.write(csv));
  QL_TRY_ASSIGN(const TempFile output, TempFile::create("ql_user_dict_", ".dic"));

  const std::string program = dict_compiler_path(compiler);
  const CompileResult compiled =
      compile_user_dict(program, analyzer.dict_dir(), source.path(), output.path());
  switch (compiled.outcome) {
    case CompileOutcome::Compiled:
      return load_with_user_dict(analyzer, &output.path());
    case CompileOutcome::NotStarted:
      // Nothing was compiled and nothing is reloaded.
      return Error(errors::UseUserDict{compiled.cause});
    case CompileOutcome::Failed:
      break;
  }
  // The output is unusable: this is the failed reload, which leaves the analyser
  // without a dictionary, as a failed load of a broken output would.
  analyzer.with_resources([](Resources& resources) { Mecab_unload(resources.mecab()); });
  return reload_error(DictLoadError::unsuccessful(kReloadFunction, compiled.cause));
}

Result<void> load_with_user_dict(const OpenJtalk& analyzer, const std::string* userdic) {
  return analyzer.with_resources([&](Resources& resources) -> Result<void> {
    // dict_dir() takes no lock, so it can be called while with_resources holds it.
    const std::string& dict_dir = analyzer.dict_dir();
    if (holds_nul(dict_dir)) return reload_error(DictLoadError::nul(dict_dir));
    if (userdic != nullptr && holds_nul(*userdic))
      return reload_error(DictLoadError::nul(*userdic));
    // A null user dictionary path asks for the system dictionary alone; any result but 1 counts as
    // failure.
    const int loaded = Mecab_load_with_userdic(resources.mecab(), dict_dir.c_str(),
                                               userdic != nullptr ? userdic->c_str() : nullptr);
    if (loaded != 1) return reload_error(DictLoadError::unsuccessful(kReloadFunction));
    return ok();
  });
}

}  // namespace quorlith
