#pragma once
// The DMA settings file: the DMA login requires "./dma_setting.json" in the
// working folder to hold exactly one JSON value; nothing is taken from it.
#include <string>

#include "errors/result.h"

namespace tolva {

inline constexpr const char* kDmaSettingsPath = "./dma_setting.json";

// Succeeds when the file at `path` holds one JSON value (any kind), with only
// JSON white space (space, tab, line feed, carriage return) around it.
// Failures:
// - the file cannot be opened: DmaSettingError FileOpenFail holding `path`
//   ("The DMA settint file location my be wrong ./dma_setting.json");
// - it cannot be read, or its bytes are not UTF-8: DmaSettingError DmaFileReadError;
// - its text is not one JSON value (empty, malformed, a byte-order mark,
//   trailing text): the JSON reader's error, its message with line and column.
Result<void> check_dma_settings_file(const std::string& path = kDmaSettingsPath);

}  // namespace tolva
