#pragma once

// The features the recogniser computes at run time from a model directory's
// extractor.conf, through the engine configuration reader and the pipeline factory.

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/extractor_factory.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/files.h"

namespace enkit_test {

// The features the recogniser computes at run time from a model directory's
// extractor.conf (file names resolved against the directory), over 16-bit PCM.
inline std::string runtime_features(const std::filesystem::path& model_dir, const std::vector<int16_t>& pcm) {
  std::string conf = yk_test::read_file(model_dir / "extractor.conf");
  for (const std::string name : {"en.cms", "en.hlda"}) {
    const size_t at = conf.find("= " + name);
    if (at == std::string::npos) return "no " + name;
    conf.replace(at + 2, name.size(), (model_dir / name).string());
  }
  const std::filesystem::path sr = model_dir / "sr_test.conf";
  yk_test::write_file(sr, "<DX_SR>\n<Extractor>\n<en>\n" + conf + "</en>\n</Extractor>\n</DX_SR>\n");
  qbl::CFileConfig c;
  c.Init(sr.string());
  DX_SR::ExtractorFactory::_ef_config record;
  if (record.read_config(c, "en") != 0) return "section does not read";
  auto chain = DX_SR::new_extractor(record);
  if (!chain) return "no pipeline";
  std::string head, tail;
  chain->extract(std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2), head);
  chain->extract("", tail);
  return head + tail;
}

}  // namespace enkit_test
