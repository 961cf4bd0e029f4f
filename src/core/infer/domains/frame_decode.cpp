/*
 * Holds the input and output signature of the domain's single operation in a table built on the
 * first call and returned by reference afterwards.
 */
#include "core/infer/domains/frame_decode.h"

#include "core/infer/domains/shared_params.h"

namespace quorlith {

const std::array<OperationSignature, FrameDecodeDomain::kOperationCount>&
FrameDecodeDomain::signatures() {
  using namespace params;
  static const std::array<OperationSignature, kOperationCount> table{
      OperationSignature{{i64("frame_phonemes", 2), f32("frame_f0s", 2), f32("frame_volumes", 2),
                          i64("speaker_id", 1)},
                         {f32("wav", 2)}},
  };
  return table;
}

}  // namespace quorlith
