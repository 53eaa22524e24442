#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/pack/resource_edits.h"

namespace vellum::pack {

struct TBuildOptions {
    std::filesystem::path ProjectDir;
    std::filesystem::path Output;
    std::filesystem::path Runtime;
    std::optional<std::filesystem::path> Loader;
    std::optional<std::filesystem::path> Installer;
    bool Deflate = false;
    unsigned Threads = 0;
    TResourceEdits Resources;  // the icon and version texts a Windows app gets
};

// Each command returns the process's exit code: 0 on success, 1 on an error it reported on err.
int BuildCommand(const TBuildOptions& options, std::ostream& out, std::ostream& err);
int ListCommand(const std::filesystem::path& app, std::ostream& out, std::ostream& err);
int ExtractCommand(const std::filesystem::path& app, const std::filesystem::path& zipPath, std::ostream& err);

// Where cat's bytes go besides `out`: the descriptor under `out` when it is the process's
// standard output, so that output redirected to a file is written there in place.
struct TCatOptions {
    int OutputDescriptor = -1;
    // Into a file it ends (`> out`), an entry is written as it is decoded and cut back off the
    // file when it turns out damaged. Into anything else (a pipe, a terminal, a file opened to
    // append, which others may append to as well), entries up to this size are held
    // until their CRC is checked, so that a damaged one hands on nothing; larger ones are handed
    // on as they are decoded, so that memory stays bounded, and a failure is reported after.
    std::uint64_t HeldEntryLimit = std::uint64_t{16} << 20;
};
int CatCommand(const std::filesystem::path& app, const std::string& entryName, std::ostream& out, std::ostream& err,
               const TCatOptions& options = {});

// Draws the sample window of a theme into a PNG file.
int ThemePreviewCommand(const std::string& theme, const std::filesystem::path& png, const std::string& size,
                        std::ostream& err);

// Parses the command line and runs the command; `self` is the tool's own path, beside which
// the runtime and the loader library are looked for when not given.
// `outputDescriptor` is the descriptor under `out` when `out` is the standard output, else -1.
int RunPackTool(const std::vector<std::string>& arguments, const std::filesystem::path& self, std::ostream& out,
                std::ostream& err, int outputDescriptor = -1);

}  // namespace vellum::pack
