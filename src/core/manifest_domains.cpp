/*
 * Builds a run-time table of the domain types' static data, one entry per domain, and looks
 * entries up by DomainKind. The entries view or point to the domain types' own constants; only the
 * expected-keys text is built here.
 */
#include "core/manifest_domains.h"

namespace quorlith {
namespace {

// How an unknown operation key's message lists the known ones.
std::string expected_keys(std::span<const std::string_view> keys) {
  if (keys.size() == 1) return "`" + std::string(keys[0]) + "`";
  std::string out = "one of ";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out += (i == 0 ? "`" : ", `") + std::string(keys[i]) + "`";
  }
  return out;
}

template <class D>
DomainInfo info_of() {
  return {D::kKey, D::kManifestKeys, D::kOperationNames, expected_keys(D::kManifestKeys),
          &D::kAcceptedStyleTypes};
}

const PerDomain<DomainInfo>& domains() {
  // Rows must stay in DomainKind order, because domain_info indexes by the enum's value:
  // SingingTeacher is 2, the third row.
  static const PerDomain<DomainInfo> table = {info_of<TalkDomain>(), info_of<StreamingTalkDomain>(),
                                              info_of<SingingTeacherDomain>(),
                                              info_of<FrameDecodeDomain>()};
  return table;
}

}  // namespace

const DomainInfo& domain_info(DomainKind domain) {
  return domains()[static_cast<std::size_t>(domain)];
}

}  // namespace quorlith
