#include "recognizer/frame/feat_factory.h"

#include <stdexcept>

#include "recognizer/frame/file_config.h"
#include "recognizer/frame/resource_config.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {

namespace {

constexpr const char* kInc = "./inc/FeatFactory";
constexpr std::size_t kMaxPath = 4095;

}  // namespace

FeatFactory::FeatFactory(const std::string& directory, const std::string& file_name)
    : FeatFactory(directory, file_name, ExtractorFactory::get_instance()) {}

FeatFactory::FeatFactory(const std::string& directory, const std::string& file_name, ExtractorFactory* extractors)
    : directory_(directory), file_name_(file_name), extractors_(extractors) {
  if (extractors_ == nullptr) {
    SR_REPORT(kInc, " get instance error!");
    throw std::runtime_error("get instance error");
  }
  const std::string path = directory_ + "/" + file_name_;
  if (directory_.size() > kMaxPath || file_name_.size() > kMaxPath || path.size() > kMaxPath) {
    SR_REPORT(kInc, " path too long!");
    throw std::runtime_error("path too long");
  }
  int failed = 0;
  try {
    qbl::CFileConfig file;
    file.Init(path);
    failed = extractors_->load_resource(ResourceConfig(file, directory_));
  } catch (const qbl::conf_load_error& e) {
    SR_REPORT_AT(kInc, 39, "%s", e.what());
    throw;
  } catch (const qbl::conf_not_find& e) {
    SR_REPORT_AT(kInc, 42, "%s", e.what());
    throw;
  }
  // A section the loader refused would only fail later, at the first handle.
  if (failed != 0) {
    SR_REPORT(kInc, " init instance error!");
    throw std::runtime_error("init instance error!");
  }
}

std::unique_ptr<IExtractor> FeatFactory::get_channel(const std::string& extractor) const {
  std::unique_ptr<IExtractor> pipeline;
  try {
    pipeline = extractors_->get_extractor(extractor);
  } catch (...) {
    pipeline.reset();
  }
  if (!pipeline) SR_REPORT_AT("src/FeatFactory", 17, "new extractor error");
  return pipeline;
}

}  // namespace DX_SR
