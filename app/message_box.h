// The message box of the commands' input checks.
#pragma once

#include <string_view>

namespace srcpick {

// The title of every message box, UTF-8.
inline constexpr std::string_view kMessageTitle = "信息：";

// Shows `message` (code page 936) in a box titled "信息：" with one OK button
// and no icon, modal for the whole application and without an owner window,
// and returns when the user has dismissed it.
//   showMessage(utf8ToGbk("请输入地址"));
void showMessage(std::string_view message);

}  // namespace srcpick
