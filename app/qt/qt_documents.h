#pragma once
// Documents as files in a folder (the user's documents folder unless given).

#include <QString>

#include "platform/documents.h"

namespace kerrow::qt {

class QtDocuments : public platform::Documents {
 public:
  // `folder` "" is the platform's documents folder.
  explicit QtDocuments(QString folder);
  std::optional<std::string> SavePdf(std::string_view baseName, std::string_view heading, std::string_view text,
                                     std::string& error) override;

 private:
  QString folder_;
};

}  // namespace kerrow::qt
