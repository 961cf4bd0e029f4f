/*
 * Finds out what the loaded ONNX Runtime and the machine offer for GPU work. supported_devices
 * only reads the provider names the runtime reports, while test_gpu goes further and registers a
 * provider through the same append functions that sessions use. list_available_gpus then filters a
 * finished availability report. The adapter log stands apart: it reads sysfs, not the runtime, and
 * its findings feed no choice made here.
 */
#include "core/infer/runtimes/devices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/log.h"
#include "core/infer/infer_error.h"
#include "core/infer/runtimes/ort_handles.h"
#include "core/infer/runtimes/ort_status.h"

namespace quorlith {
Result<SupportedDevices> supported_devices(const Onnxruntime& /*rt*/) {
  const ort::Api& api = ort_api();
  char** providers = nullptr;
  int count = 0;
  if (auto checked = ort_check(api, api.GetAvailableProviders(&providers, &count)); !checked) {
    return Error(errors::GetSupportedDevices{std::move(checked).error()});
  }
  // The CPU flag starts out true and is not looked up; provider names other than the two below are
  // ignored.
  SupportedDevices devices;
  for (int i = 0; i < count; ++i) {
    const std::string_view name = providers[i];
    if (name == "CUDAExecutionProvider") devices.cuda = true;
    if (name == "DmlExecutionProvider") devices.dml = true;
  }
  // The runtime allocated the name list, so it must free it, and only after the names have been
  // compared. A failed release does not spoil the result; its status just has to be freed too.
  OrtStatus* released = api.ReleaseAvailableProviders(providers, count);
  if (released != nullptr) api.ReleaseStatus(released);
  return devices;
}

CauseOr<void> append_cuda_provider(OrtSessionOptions* options) {
  const ort::Api& api = ort_api();
  OrtCUDAProviderOptionsV2* raw = nullptr;
  QL_TRY(ort_check(api.CreateCUDAProviderOptions(&raw)));
  // Owned from here on, so the early returns below free the provider options as well.
  CudaProviderOptionsPtr cuda(raw);
  const char* keys[] = {"cudnn_conv_algo_search"};
  const char* values[] = {"HEURISTIC"};
  // The 1 is the number of key and value pairs; another option needs an entry in both arrays and a
  // higher count.
  QL_TRY(ort_check(api.UpdateCUDAProviderOptions(cuda.get(), keys, values, 1)));
  return ort_check(api.SessionOptionsAppendExecutionProvider_CUDA_V2(options, cuda.get()));
}

CauseOr<void> append_dml_provider(OrtSessionOptions* options) {
  const ort::Api& api = ort_api();
  const void* table = nullptr;
  QL_TRY(ort_check(api.GetExecutionProviderApi("DML", ort::kApiVersion, &table)));
  // Guards the call below, which would otherwise go through a null table.
  if (table == nullptr) return make_cause("the DirectML provider interface is missing");
  const ort::DmlDeviceOptions device{0, 1};
  return ort_check(ort::DmlApi(table).SessionOptionsAppendExecutionProvider_DML2(options, &device));
}

// The options are destroyed on return and no session is created, so success means that the
// provider could be registered, not that a model has run.
CauseOr<void> test_gpu(GpuSpec kind) {
  QL_TRY_ASSIGN(SessionOptionsPtr options, create_session_options());
  // Every kind other than CUDA takes the DirectML branch, so a new GpuSpec value needs a branch of
  // its own.
  return kind == GpuSpec::Cuda ? append_cuda_provider(options.get())
                               : append_dml_provider(options.get());
}

std::vector<GpuSpec> list_gpu_specs() {
  return {GpuSpec::Cuda, GpuSpec::Dml};
}

std::vector<GpuSpec> list_available_gpus(const DeviceAvailabilities& availabilities) {
  std::vector<GpuSpec> gpus;
  for (const auto& [gpu, availability] : availabilities) {
    if (availability.kind == DeviceAvailability::Kind::Ok) gpus.push_back(gpu);
  }
  return gpus;
}

// Whole results are printed without decimals, others with two. 1536 is divided once to 1.5 and
// gives "1.50 KiB"; 8589934592 is divided three times to 8 and gives "8 GiB".
std::string format_memory_size(double bytes) {
  static constexpr const char* kUnits[] = {"B",   "KiB", "MiB", "GiB", "TiB",
                                           "PiB", "EiB", "ZiB", "YiB"};
  std::size_t unit = 0;
  // The second condition stops at the last unit, so larger sizes stay in YiB. fabs lets negative
  // values scale the same way.
  while (std::fabs(bytes) >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  char text[64];
  if (bytes == std::floor(bytes)) {
    std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.2f %s", bytes, kUnits[unit]);
  }
  return text;
}

// Linux: the DRM cards that sysfs lists, named by their PCI vendor and device ids;
// the memory is known only where the driver reports its VRAM size.
void log_detected_gpus(std::string_view target) {
  log::info(target, "検出されたGPU (DirectMLにはGPU 0が使われます):");
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> cards;
  // The error_code overloads end the loop instead of throwing, so a missing directory leaves just
  // the header line in the log.
  for (fs::directory_iterator it("/sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // sysfs lists connectors such as card0-HDMI-A-1 beside card0; the hyphen tells them apart from
    // the cards.
    if (name.starts_with("card") && name.find('-') == std::string::npos) {
      cards.push_back(it->path());
    }
  }
  // Directory order is unspecified, so sorting by path keeps the numbering repeatable.
  std::sort(cards.begin(), cards.end());
  // A file that cannot be opened yields an empty string, which the checks below take as absent.
  const auto read_line = [](const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  };
  int index = 0;
  for (const fs::path& card : cards) {
    const std::string vendor = read_line(card / "device" / "vendor");
    const std::string device = read_line(card / "device" / "device");
    // Cards without a vendor id are left out before index advances, so the printed numbers have no
    // gaps.
    if (vendor.empty()) continue;
    const std::string vram = read_line(card / "device" / "mem_info_vram_total");
    const std::string memory =
        vram.empty() ? "unknown" : format_memory_size(std::strtod(vram.c_str(), nullptr));
    log::info(target, "  GPU " + std::to_string(index++) + ": PCI " + vendor + ":" + device + " (" +
                          memory + ")");
  }
}

}  // namespace quorlith
