#pragma once
// What the window shows once the page has lost its web process too often
// to be loaded again: the shell's own page, in the clerk's language, saying
// that the page has stopped and how to get it back. It needs nothing but
// itself: no script, no network, no asset of the UI (whose page is what
// kept dying); its policy forbids loading anything.

#include <string_view>

namespace pluv::app {

inline constexpr std::string_view kStoppedPageHtml = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>页面已停止</title>
<style>
html, body { height: 100%; margin: 0; }
body { display: flex; align-items: center; justify-content: center; background: #f5f7fa; color: #303133;
       font-family: sans-serif; }
main { max-width: 32em; padding: 2em 2.5em; background: #fff; border: 1px solid #dcdfe6; border-radius: 8px; }
h1 { margin: 0 0 0.8em; font-size: 1.5em; color: #c45656; }
p { margin: 0.6em 0; font-size: 1.1em; line-height: 1.6; }
</style>
</head>
<body>
<main>
<h1>页面已停止运行</h1>
<p>计费页面在一分钟内多次意外退出，程序已停止重新加载它。</p>
<p>请关闭本窗口，然后重新启动本程序。</p>
</main>
</body>
</html>
)";

}  // namespace pluv::app
