/*
** The login dialog of a data source: asked when an interactive connect
** fails, it takes a user name and a password for one more attempt. The
** drivers of this platform show no dialog of their own.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class LoginDialog : public Dialog {
 public:
  enum : int { kIdSourceName = 1001, kIdUserName = 1002, kIdPassword = 1003 };
  explicit LoginDialog(std::string source);

  bool onInitDialog(intptr_t param) override;
  void onOK() override;

  std::string userName, password;

 private:
  std::string m_source;
};

}  // namespace kes
