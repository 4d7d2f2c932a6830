#pragma once
// Documents as files in a folder (the user's documents folder unless given).

#include <QImage>
#include <QString>
#include <vector>

#include "platform/documents.h"

namespace kerrow::qt {

class QtDocuments : public platform::Documents {
 public:
  // `folder` "" is the platform's documents folder.
  explicit QtDocuments(QString folder);
  std::optional<std::string> SavePdf(std::string_view baseName, const platform::CaseFile& file,
                                     std::string& error) override;
  // The pages of the case file as the PDF has them, as pictures of
  // `dotsPerInch` (to look at them).
  static std::vector<QImage> Pages(const platform::CaseFile& file, int dotsPerInch);

 private:
  QString folder_;
};

}  // namespace kerrow::qt
