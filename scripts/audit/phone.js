// Each page at a phone's width, 375 CSS pixels. Prints, for every address
// given, how many pixels the page runs past a window of that width (what
// has to be scrolled sideways), and the size of its smallest body text as a
// phone's screen shows it: the page's viewport honoured, a page laid out
// wider than the screen shown scaled down, its text with it.
'use strict';
const path = require('path');
const puppeteer = require(path.join(process.env.KAVRO_AUDIT_MODULES, 'puppeteer'));

const kScreen = 375;

async function measure(page, url, mobile) {
  await page.setViewport({width: kScreen, height: 667, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: mobile ? 2 : 1});
  await page.goto(url, {waitUntil: 'load'});
  return page.evaluate((screen) => {
    const layout = document.documentElement.clientWidth;
    const scroll = Math.max(document.documentElement.scrollWidth, document.body.scrollWidth);
    let smallest = Infinity;
    document.querySelectorAll('div.text p, div.nav p').forEach((p) => {
      if (p.textContent.trim())
        smallest = Math.min(smallest, parseFloat(getComputedStyle(p).fontSize));
    });
    return {overflow: Math.max(0, scroll - layout), text: smallest === Infinity ? 0 : smallest * screen / layout};
  }, kScreen);
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROME_PATH,
    args: ['--no-sandbox', '--disable-gpu'],
    headless: true,
  });
  const page = await browser.newPage();
  const out = {};
  for (const url of process.argv.slice(2)) {
    const window = await measure(page, url, false);
    const phone = await measure(page, url, true);
    out[url] = {overflow: window.overflow, text: Math.round(phone.text * 10) / 10};
  }
  console.log(JSON.stringify(out));
  await browser.close();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
