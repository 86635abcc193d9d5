// The page kit in a real browser: what a person sees on a page built with the kit, and
// what reaches native code when they use it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "screens/page_kit.h"
#include "tests/screens/browser.h"
#include "ui/host_testing.h"
#include "ui/ui_js.h"

namespace orvane {
namespace {

using Json = nlohmann::json;

// What the page's handlers received, in order; tests wait for it on a condition.
class Calls {
 public:
  void add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    cv_.notify_all();
  }
  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(15), [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

uiOpts dialog(std::string css, std::string body) {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 400;
  o.height = 300;
  o.html = uiPage(css, body);
  return o;
}

Json inPage(const std::string& expression) {
  Result<Json> value = browser().evaluate(expression);
  EXPECT_FALSE(value.err) << value.err.text();
  return value.value;
}

void closeAndWait(const uiHandle& h) {
  h.Close();
  EXPECT_TRUE(browser().waitForWindow([] { return !browser().visible(); }));
  uiWaitUntilNoDialog();  // the close watcher has let the next dialog in
}

// The same hostile text for every way a value enters a page.
const std::string kHostile = "a < b & \"c\" 'd' \\ </script><b>negrito</b>\nsegunda linha";

TEST(PageKit, SkeletonAndValueForms) {
  std::string page = uiPage(".x{}", "<p>oi</p>");
  const std::string head =
      "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><style>\n";
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_EQ(page.substr(head.size(), baseCSS().size()), baseCSS());
  EXPECT_NE(page.find("}\n.x{}</style></head><body><p>oi</p></body></html>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 14), "</body></html>");
  EXPECT_EQ(htmlEscape("1.0<b>&\"'"), "1.0&lt;b&gt;&amp;&#34;&#39;");
  EXPECT_EQ(fillScript({{"n", "</script>"}}),
            "<script>document.getElementById(\"n\").textContent=\"\\u003c/script\\u003e\";"
            "</script>");
}

TEST(PageKit, TokensAreFilledInOnePassOverTheTemplateOnly) {
  // A router named like the next token, followed by an address that is script: filled one
  // after another, the address would land in the name's place and run.
  const std::string pageTemplate =
      "<script>var site=__SITE__;var ip=__ROUTER_IP__;</script><img src=\"__LOGO__\">";
  const std::string site = uiJS("__ROUTER_IP__");
  const std::string address = ";document.title='INJECTED';var q=";
  EXPECT_EQ(fillTokens(pageTemplate, {{"__SITE__", site}, {"__ROUTER_IP__", uiJS(address)}}),
            "<script>var site=\"__ROUTER_IP__\";var ip=\";document.title='INJECTED';var "
            "q=\";</script><img src=\"__LOGO__\">");
  // Every occurrence in the template; the longest token wins; "___" is no token; a value
  // holding its own token stays as it is.
  EXPECT_EQ(fillTokens("__A__ ___A__ __AB__ __A__", {{"__A__", "__A__!"}, {"__AB__", "2"}}),
            "__A__! ___A__! 2 __A__!");
  EXPECT_EQ(fillTokens("sem marcas _ __ ___", {{"__A__", "x"}}), "sem marcas _ __ ___");
  EXPECT_EQ(fillTokens("__A__", {}), "__A__");
}

TEST(PageKit, PageFilesHoldTheirPartsInTemplates) {
  const std::string file =
      "<main>__ROWS__</main>\n<template data-part=\"row\"><li>__X__</li></template>"
      "<template data-part=\"other\">b</template><footer>fim</footer>";
  EXPECT_EQ(pageMarkup(file), "<main>__ROWS__</main>\n<footer>fim</footer>");
  EXPECT_EQ(pagePart(file, "row"), "<li>__X__</li>");
  EXPECT_EQ(pagePart(file, "other"), "b");
  EXPECT_EQ(pagePart(file, "missing"), "");
  // Every page ends with the keys script that all pages share.
  const std::string keys = "<script>\n" + std::string(keysJS()) + "</script>";
  EXPECT_EQ(pageTemplate("<p>a</p>", "go();"), "<p>a</p><script>\ngo();</script>" + keys);
  EXPECT_EQ(pageTemplate("<p>a</p>"), "<p>a</p>" + keys);
}

TEST(PageKit, TextsFromOutsideShowLiterallyAndTheScriptsStillRun) {
  std::string body = fillTokens(
      "<div id=\"filled\" style=\"white-space:pre-line\"></div>"
      "<div id=\"escaped\">__ESCAPED__</div>"
      "<div id=\"token\"></div><div id=\"later\"></div>"
      "<script>var site=__SITE__;document.getElementById('token').textContent=site.name;"
      "</script>",
      {{"__ESCAPED__", htmlEscape(kHostile)}, {"__SITE__", uiJS(Json{{"name", kHostile}})}});
  body += fillScript({{"filled", kHostile}}) +
          "<script>window.setText=function(t){document.getElementById('later').textContent=t;};"
          "document.body.dataset.ready='1';</script>";
  uiHandle h = showPage(dialog("", body), "document.body.dataset.ready==='1'");
  h.Eval("window.setText(" + uiJS(kHostile) + ")");
  ASSERT_TRUE(browser().waitInPage("document.getElementById('later').textContent.length>0"));
  for (const char* id : {"filled", "escaped", "token", "later"}) {
    std::string element = std::string("document.getElementById('") + id + "')";
    EXPECT_EQ(inPage(element + ".textContent"), kHostile) << id;
    EXPECT_EQ(inPage(element + ".children.length"), 0) << id;  // no markup was formed
  }
  // A line break in a filled text shows as a line break where the style keeps them.
  EXPECT_EQ(inPage("document.getElementById('filled').innerText.split('\\n').length"), 2);
  EXPECT_EQ(inPage("document.querySelectorAll('b').length"), 0);
  keepScreenshot("hostile-text");
  closeAndWait(h);
}

TEST(PageKit, ButtonsReachTheCurrentDialogsHandlers) {
  Calls calls;
  std::string body =
      "<input id=\"email\"><input id=\"password\" type=\"password\">"
      "<button class=\"btn primary\" id=\"login\" "
      "onclick=\"goLogin(email.value,password.value)\">Entrar</button>"
      "<button class=\"btn ghost\" id=\"pick\" onclick=\"goPick('r-17')\">Usina Sul</button>"
      "<button class=\"btn ghost\" id=\"act\" onclick=\"goAct('connect')\">Conectar</button>"
      "<button class=\"btn danger\" id=\"close\" onclick=\"goClose()\">Fechar</button>";
  uiOpts o = dialog("button{display:block;margin:4px}", body);
  o.binds = [&calls](const uiHandle& h) {
    return uiHandlers{
        {"goLogin", uiAction2([&calls](const std::string& email, const std::string& password) {
           calls.add("login " + email + " " + password);
         })},
        {"goPick", uiAction1([&calls](const std::string& id) { calls.add("pick " + id); })},
        // A handler of another shape than the binding's is never called.
        {"goAct", uiAction([&calls] { calls.add("act"); })},
        {"goClose", uiAction([&calls, h] {
           calls.add("close");
           h.Close();
         })},
    };
  };
  uiHandle h = showPage(o, "!!document.getElementById('close')");
  ASSERT_FALSE(browser().click("#email"));
  ASSERT_FALSE(browser().type("ana@example.com"));
  ASSERT_FALSE(browser().click("#password"));
  ASSERT_FALSE(browser().type("s3nh@<&>\"\\"));
  ASSERT_FALSE(browser().click("#login"));
  ASSERT_FALSE(browser().click("#act"));
  ASSERT_FALSE(browser().click("#pick"));
  ASSERT_FALSE(browser().click("#close"));
  EXPECT_EQ(calls.waitFor(3),
            (std::vector<std::string>{"login ana@example.com s3nh@<&>\"\\", "pick r-17", "close"}));
  EXPECT_TRUE(h.Done()->waitFor(std::chrono::seconds(15)));
  EXPECT_TRUE(browser().waitForWindow([] { return !browser().visible(); }));
  EXPECT_TRUE(browser().waitInPage("document.body&&document.body.innerHTML===''"));
}

TEST(PageKit, TheWindowFollowsThePagesHeightAtTheDisplaysScale) {
  // 400 x 300 CSS pixels at 120 DPI is a page area of 500 x 375; the content needs 700.
  uiHandle h = showPage(dialog("", "<div id=\"tall\"><div style=\"height:700px\">alto</div></div>"),
                        "!!document.getElementById('tall')");
  EXPECT_TRUE(browser().waitForWindow([] { return browser().clientRect().bottom == 875; }));
  EXPECT_EQ(browser().clientRect().right, 500);
  // The page learns its new size a moment after the window has it.
  EXPECT_TRUE(browser().waitInPage("window.innerHeight===700")) << inPage("window.innerHeight");
  EXPECT_EQ(inPage("window.devicePixelRatio"), 1.25);
  uiRect window = browser().windowRect();
  EXPECT_EQ(window.bottom - window.top, 875 + 39);  // the frame of a framed dialog
  EXPECT_EQ(window.top, (1040 - (875 + 39)) / 2);
  EXPECT_FALSE(browser().topmost());
  closeAndWait(h);

  // The anchored, borderless tray panel stays above the taskbar and grows upwards.
  uiOpts panel = dialog("", "<div id=\"p\"><div style=\"height:520px\">painel</div></div>");
  panel.width = 340;
  panel.height = 495;
  panel.borderless = panel.anchorBR = panel.tryLock = true;
  h = showPage(panel, "!!document.getElementById('p')");
  EXPECT_TRUE(browser().waitForWindow([] { return browser().clientRect().bottom == 650; }));
  window = browser().windowRect();
  EXPECT_EQ(window.right, 1920 - 15);
  EXPECT_EQ(window.bottom, 1040 - 15);
  EXPECT_EQ(window.right - window.left, 425);  // 340 x 1.25, no frame
  EXPECT_TRUE(browser().topmost());
  keepScreenshot("tray-panel-size");
  closeAndWait(h);
}

TEST(PageKit, TheLogoAndTheBaseStylesheet) {
  std::string body =
      "<img id=\"logo\" alt=\"Orvane\" src=\"__LOGO__\" style=\"width:300px\">"
      "<button class=\"btn primary\" id=\"go\">Conectar</button>"
      "<button class=\"btn ghost\" id=\"later\">Depois</button><span class=\"spin\"></span>";
  uiHandle h = showPage(dialog("", body), "logo.complete&&logo.naturalWidth>0");
  EXPECT_EQ(inPage("logo.naturalWidth"), 974);
  EXPECT_EQ(inPage("logo.naturalHeight"), 294);
  auto style = [](const std::string& selector, const std::string& property) {
    return inPage("getComputedStyle(document.querySelector('" + selector + "'))." + property);
  };
  EXPECT_EQ(style("body", "backgroundColor"), "rgb(251, 250, 248)");
  EXPECT_EQ(style("body", "color"), "rgb(63, 57, 53)");
  EXPECT_EQ(style("body", "flexDirection"), "column");
  EXPECT_EQ(style("body", "userSelect"), "none");
  EXPECT_EQ(style("#go", "backgroundColor"), "rgb(242, 130, 35)");
  EXPECT_EQ(style("#go", "color"), "rgb(255, 255, 255)");
  EXPECT_EQ(style("#go", "fontWeight"), "800");
  EXPECT_EQ(style("#go", "borderTopLeftRadius"), "11px");
  EXPECT_EQ(style("#later", "borderTopColor"), "rgb(238, 231, 223)");
  EXPECT_EQ(style(".spin", "animationName"), "uisp");
  EXPECT_EQ(style(".spin", "animationDuration"), "0.7s");
  EXPECT_NE(std::string(style("body", "fontFamily")).find("Segoe UI"), std::string::npos);

  // The screenshot helper writes a PNG of the page area: 500 pixels wide at 120 DPI.
  std::string shot = temporaryDirectory().value + "/orvane-page-kit-shot.png";
  ASSERT_FALSE(browser().screenshot(shot));
  std::string png = readFile(shot).value;
  removeFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ((std::uint8_t(png[18]) << 8) | std::uint8_t(png[19]), 500);
  keepScreenshot("logo-and-buttons");
  closeAndWait(h);
}

TEST(PageKit, TheCloseButtonEndsTheDialogAndTheNextOneShowsInTheSameWindow) {
  bool cancelled = false;
  uiOpts o = dialog("", "<p id=\"q\">Deseja desconectar?</p>");
  o.binds = [&cancelled](const uiHandle&) {
    return uiHandlers{{"goCancel", uiAction([&cancelled] { cancelled = true; })}};
  };
  uiHandle h = showPage(o, "!!document.getElementById('q')");
  EXPECT_EQ(browser().title(), u"Orvane Connect");
  browser().pressCloseButton();
  EXPECT_TRUE(h.Done()->waitFor(std::chrono::seconds(15)));
  EXPECT_TRUE(browser().waitForWindow([] { return !browser().visible(); }));
  EXPECT_FALSE(cancelled);
  uiOpts next = dialog("", "<p id=\"n\">próxima</p>");
  next.title = "Orvane Connect — Login";
  uiHandle second = showPage(next, "!!document.getElementById('n')");
  EXPECT_EQ(browser().title(), u"Orvane Connect — Login");
  EXPECT_EQ(inPage("document.getElementById('n').textContent"), "próxima");
  closeAndWait(second);
}

}  // namespace
}  // namespace orvane
