// SPDX-License-Identifier: MIT
// Compiling a stage table with its witnesses at run time, which needs the
// witness compiler (see prefilter_compile.cc); the library loads the
// databases embedded when it was built instead (Pipeline::Load).
#include <memory>
#include <utility>
#include <vector>

#include "clean/pipeline.h"

namespace tarn::clean {

Result<std::unique_ptr<const Pipeline>> Pipeline::Compile(std::vector<StageRow> stages,
                                                          WitnessTarget target, Patterns patterns) {
  std::unique_ptr<Pipeline> pipeline(new Pipeline());
  pipeline->rows_ = std::move(stages);
  std::vector<ScannerPattern> scanned;
  if (Status assembled = pipeline->Assemble(patterns == Patterns::kNow, scanned); !assembled) {
    return Failed(assembled.error());
  }
  auto scanner = WitnessScanner::Compile(scanned, target);
  if (!scanner) return Failed(scanner.error());
  pipeline->scanner_ = std::move(*scanner);
  return std::unique_ptr<const Pipeline>(std::move(pipeline));
}

}  // namespace tarn::clean
