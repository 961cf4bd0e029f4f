/*
 * Ties the three C records to one object's lifetime, with a flag for each that says whether it may
 * be handed out and still has to be cleared.
 */
#include "open_jtalk/resources.h"

#include "base/error.h"

namespace quorlith {

Resources::Resources() {
  Mecab_initialize(&mecab_);
  mecab_present_ = true;
  NJD_initialize(&njd_);
  njd_present_ = true;
  JPCommon_initialize(&jpcommon_);
  jpcommon_present_ = true;
}

Resources::~Resources() {
  release();
}

// Each flag drops once its record is cleared, so the destructor does nothing more after an
// explicit release().
void Resources::release() {
  if (mecab_present_) {
    Mecab_clear(&mecab_);
    mecab_present_ = false;
  }
  if (njd_present_) {
    NJD_clear(&njd_);
    njd_present_ = false;
  }
  if (jpcommon_present_) {
    JPCommon_clear(&jpcommon_);
    jpcommon_present_ = false;
  }
}

Mecab* Resources::mecab() {
  if (!mecab_present_) internal_error("uninitialized mecab");
  return &mecab_;
}

NJD* Resources::njd() {
  if (!njd_present_) internal_error("uninitialized njd");
  return &njd_;
}

JPCommon* Resources::jpcommon() {
  if (!jpcommon_present_) internal_error("uninitialized jpcommon");
  return &jpcommon_;
}

}  // namespace quorlith
