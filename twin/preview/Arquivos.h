#pragma once
// A raw document's pictures written to PNG files, for the programs that show them (the preview,
// the virtual printer, the demo).

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "twin/preview/Previa.h"

namespace quorvelt::previa {

// Reads `bytes` in `linguagem` (recognised from the bytes when not given) and writes one PNG
// per label, slip or leaf: `primeiro`, then its stem with -2, -3, ... Says each file on `relato`
// and each warning on stderr, prefixed by `quem`. Returns how many pictures were written, or
// nothing when one could not be.
std::optional<int> EscrevePrevias(const std::string& bytes, const std::filesystem::path& primeiro,
                                  std::optional<Linguagem> linguagem, std::ostream& relato,
                                  const std::string& quem);

// The picture beside a raw file: 0001.prn gives 0001.png.
std::filesystem::path PngAoLado(const std::filesystem::path& arquivo);

}  // namespace quorvelt::previa
