#pragma once

#include <memory>
#include <string>

#include "frontend/extractor.h"
#include "frontend/extractor_factory.h"

namespace DX_SR {

/// The engine for feature extraction alone: loads the feature pipeline settings of the
/// configuration and builds pipelines on demand. Names resolve as in ChannelFactory.
class FeatFactory {
 public:
  /// Throws as ChannelFactory does ("init instance error!" when a section failed).
  FeatFactory(const std::string& directory, const std::string& file_name);
  /// The same over the given loader (tests).
  FeatFactory(const std::string& directory, const std::string& file_name, ExtractorFactory* extractors);

  FeatFactory(const FeatFactory&) = delete;
  FeatFactory& operator=(const FeatFactory&) = delete;

  /// A new pipeline owned by the caller; null after "new extractor error".
  std::unique_ptr<IExtractor> get_channel(const std::string& extractor) const;

 private:
  std::string directory_;
  std::string file_name_;
  ExtractorFactory* extractors_;
};

}  // namespace DX_SR
