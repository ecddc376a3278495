// The sample game's archive holds what the program asks for by name: every
// sound it plays itself, the place text of a new game's slot, and menu
// pictures a player can tell apart.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "framework/app/options.h"
#include "game/game/meta.h"
#include "game/screen/save_screen.h"
#include "support/qd1game/sample_archive.h"

namespace {

class SampleDataTest : public qdtest::SampleArchiveTest {
 protected:
  static std::string Read(const std::string& name) {
    const int size = ArchiveFileSize(name.c_str());
    if (size <= 0) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    bytes.resize(static_cast<size_t>(std::max(0, ArchiveReadFile(name.c_str(), bytes.data(), bytes.size()))));
    return bytes;
  }
};

// The sound names written in the program's sources: the effects ("SE_...",
// ":SE_..." for the system set) and the music ("M01_...").
std::set<std::string> SoundNamesInTheSources() {
  const std::regex literal("\":?((?:SE|M[0-9]+)_[A-Z0-9_]+)\"");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(QD1_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) names.insert((*m)[1]);
  }
  // ":SE_SYS" names the system set (given to LoadSE and matched as a
  // prefix), not a sound.
  names.erase("SE_SYS");
  return names;
}

TEST_F(SampleDataTest, EverySoundTheProgramPlaysIsThere) {
  const std::set<std::string> names = SoundNamesInTheSources();
  ASSERT_TRUE(names.count("SE_SYS_DECISION") && names.count("SE_COM_GAME_TRADE")) << "the scan finds the names";
  for (const std::string& name : names) {
    EXPECT_TRUE(ArchiveFileExists(("sound/" + name + ".ogg").c_str())) << name;
  }
}

TEST_F(SampleDataTest, ANewGamesSlotHasAPlaceText) {
  // The game runs with the text language 0, which reads the place table.
  const std::uint8_t language = g_TextLanguage;
  g_TextLanguage = 0;
  IMeta* meta = IMeta::Create();
  g_TextLanguage = language;
  ASSERT_NE(meta, nullptr);
  EXPECT_STRNE(static_cast<CMeta*>(meta)->FindPlaceText(kNewGamePlaceKey), "???");
  IMeta::Destroy(meta);
}

// RGBA pixels of a PNG in the archive (empty when it is missing or bad).
std::vector<png_byte> Pixels(const std::string& bytes, int* colours) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    seen.insert(uint32_t(out[i]) | uint32_t(out[i + 1]) << 8 | uint32_t(out[i + 2]) << 16 | uint32_t(out[i + 3]) << 24);
  }
  *colours = static_cast<int>(seen.size());
  return out;
}

TEST_F(SampleDataTest, MenuRowsAndEntriesCarryTheirOwnWords) {
  // Plain bars have two or three colours; printed words add their shades,
  // and no two rows of one menu look alike.
  const struct Menu {
    const char* folder;
    std::vector<const char*> pictures;
  } menus[] = {
      {"bg/minigame/start/resource/",
       {"w_start", "w_continue", "w_escape", "w_preview", "w_delete", "w_option", "w_start_sel", "w_continue_p"}},
      {"bg/minigame/novel/resource/",
       {"file", "calc", "flow", "save", "quit", "map", "stop", "aout", "skip", "all_skip", "save_d", "flow_p"}},
      {"bg/minigame/option/resource/",
       {"w_voice", "w_skip", "w_speed", "w_bgm", "w_se", "w_volume", "w_default", "w_option", "p_japanese",
        "p_english", "p_on", "p_off", "p_teisoku", "p_hutuu", "p_kousoku"}},
      {"bg/minigame/save/resource/", {"stm_sc_load", "stm_sc_save", "stm_sc_delete"}},
  };
  for (const Menu& menu : menus) {
    std::set<std::vector<png_byte>> looks;
    for (const char* name : menu.pictures) {
      const std::string path = std::string(menu.folder) + name + ".png";
      int colours = 0;
      const std::vector<png_byte> pixels = Pixels(Read(path), &colours);
      ASSERT_FALSE(pixels.empty()) << path;
      EXPECT_GT(colours, 8) << path << ": words on the bar";
      EXPECT_TRUE(looks.insert(pixels).second) << path << " looks like another entry";
    }
  }
}

}  // namespace
