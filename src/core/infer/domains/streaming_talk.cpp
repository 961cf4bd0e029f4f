/*
 * Lists the streaming_talk signatures in enumeration order, copying the shared ones; the "spec"
 * output of the third row matches the input of the fourth in name, type and rank.
 */
#include "core/infer/domains/streaming_talk.h"

#include "core/infer/domains/shared_params.h"

namespace quorlith {

const std::array<OperationSignature, StreamingTalkDomain::kOperationCount>&
StreamingTalkDomain::signatures() {
  using namespace params;
  static const std::array<OperationSignature, kOperationCount> table{
      predict_duration(),
      predict_intonation(),
      OperationSignature{decoder_inputs(), {f32("spec", 2)}},
      OperationSignature{{f32("spec", 2)}, {f32("wave", 1)}},
  };
  return table;
}

}  // namespace quorlith
