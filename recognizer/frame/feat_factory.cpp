/*
 * Loads the feature pipeline sections of a configuration file into an extractor factory, then asks
 * that factory for a new pipeline on each request. A failed load throws from the constructor, so
 * an engine object that exists had no section refused.
 */
#include "recognizer/frame/feat_factory.h"

#include <stdexcept>

#include "recognizer/frame/resource_config.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {

namespace {

constexpr const char* kInc = "./inc/FeatFactory";

}  // namespace

FeatFactory::FeatFactory(const std::string& directory, const std::string& file_name)
    : FeatFactory(directory, file_name, ExtractorFactory::get_instance()) {}

// The loader is held as a plain pointer and not deleted here, so it must outlive this object.
FeatFactory::FeatFactory(const std::string& directory, const std::string& file_name, ExtractorFactory* extractors)
    : directory_(directory), file_name_(file_name), extractors_(extractors) {
  if (extractors_ == nullptr) {
    SR_REPORT(kInc, " get instance error!");
    throw std::runtime_error("get instance error");
  }
  const int failed = load_engine_config(directory_, file_name_, kInc, 39, 42, [this](const ResourceConfig& config) {
    return extractors_->load_resource(config);
  });
  // A section the loader refused would only fail later, at the first handle.
  if (failed != 0) {
    SR_REPORT(kInc, " init instance error!");
    throw std::runtime_error("init instance error!");
  }
}

std::unique_ptr<IExtractor> FeatFactory::get_channel(const std::string& extractor) const {
  std::unique_ptr<IExtractor> pipeline;
  // An exception while building is folded into the null case, so callers have a single failure to
  // test for.
  try {
    pipeline = extractors_->get_extractor(extractor);
  } catch (...) {
    pipeline.reset();
  }
  if (!pipeline) SR_REPORT_AT("src/FeatFactory", 17, "new extractor error");
  return pipeline;
}

}  // namespace DX_SR
