/*
 * Lays out and draws the one-row status window over the stage. LayoutStatusRow turns the system
 * data's status items and the values StatusValuesOf gathers into cells with a caption, a clamped
 * value, widths and an x position, sharing the row's free width out as equal gaps.
 * DrawStatusWindow draws the frame, then each cell's caption followed by either a gauge strip from
 * the status picture or digits from the font's digit sheet. ModeCaption picks the replay or
 * test-play caption, which DrawModeCaption and DrawReplayBanner centre, cut to one line by the
 * same caption helper.
 */
#include "scenes/status_window.h"

#include <algorithm>

#include "scenes/scene.h"
#include "graphics/font.h"
#include "base/text_codec.h"
#include "engine/stage_world.h"

namespace {

constexpr int kCharWidth = 16;
// More characters than this never fit in the row; longer labels from data are cut
// before they are measured or drawn.
constexpr size_t kMaxCaptionChars = kStatusWindowWidth / kCharWidth + 1;

// The first line of a label, at most kMaxCaptionChars characters.
std::string CaptionOf(const std::string& label, int& chars) {
  chars = 0;
  size_t i = 0;
  // A Shift JIS lead byte followed by a trail byte counts as one character of two bytes, and so
  // does a lone byte; a line break or NUL ends the label. For example, "AB\nC" gives "AB" with
  // chars 2.
  while (i < label.size() && chars < static_cast<int>(kMaxCaptionChars)) {
    const unsigned char b = static_cast<unsigned char>(label[i]);
    if (b == '\n' || b == '\r' || b == '\0') break;
    const bool pair = i + 1 < label.size() && IsSjisLead(b) && IsSjisTrail(static_cast<unsigned char>(label[i + 1]));
    i += pair ? 2 : 1;
    ++chars;
  }
  return label.substr(0, i);
}

int DigitsOf(int64_t v) {
  // At least one digit, so 0 gives 1; 123 gives 3. Values reach here already clamped to 0 and up.
  int d = 1;
  for (v /= 10; v > 0; v /= 10) ++d;
  return d;
}

bool IsGauge(int kind) { return kind == STATUS_LIFE || kind == STATUS_SECOND; }

// Copies one strip row of the status picture as a bar of the gauge's height.
void Strip(DDSURFACEDATA* dst, int x, int y, int width, DDSURFACEDATA* pic, int sx, int sy) {
  if (width <= 0) return;
  DDBltStretch(dst, x, y, width, kStatusGaugeHeight, pic, sx, sy, width, 2, 1);
}

}  // namespace

int StatusGaugeWidth(int64_t value, int64_t maximum) {
  // A maximum of zero or less gives an empty bar. Otherwise the fill is proportional, so 30 of 120
  // fills a quarter of kStatusGaugeWidth, and a value over the maximum fills it all.
  if (maximum <= 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(value * kStatusGaugeWidth / maximum, 0, kStatusGaugeWidth));
}

sStatusValues StatusValuesOf(const cStageWorld& w, const sStatusWindowInfo& info) {
  sStatusValues v;
  v.score = w.m_nScore;
  // Without a player, the life and second-gauge fields keep the defaults of sStatusValues.
  if (const cPlayerChara* p = w.Player()) {
    v.hp = p->m_nHp;
    v.maxHp = p->m_Info.m_nMaxLife;
    v.sp = p->m_nSp;
    v.maxSp = p->m_Info.m_nMaxGauge;
  }
  v.lives = info.lives;
  return v;
}

std::vector<sStatusCell> LayoutStatusRow(const std::vector<cStatusItemRecord>& items, const sStatusValues& v) {
  std::vector<sStatusCell> row;
  int total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const cStatusItemRecord& it = items[i];
    // Hidden items and unknown kinds take no cell; c.item keeps the index into items, so later
    // cells may skip numbers.
    if (!it.m_nVisible || it.m_nKind < 0 || it.m_nKind >= STATUS_KIND_COUNT) continue;
    // Unlimited lives have no count to show.
    if (it.m_nKind == STATUS_LIVES && v.lives >= 999999) continue;
    sStatusCell c;
    c.item = static_cast<int>(i);
    c.kind = it.m_nKind;
    int chars = 0;
    c.caption = CaptionOf(it.m_Label, chars);
    c.captionWidth = chars * kCharWidth;
    switch (c.kind) {
      case STATUS_LIFE:
        c.value = v.hp;
        c.maximum = v.maxHp;
        break;
      case STATUS_SECOND:
        c.value = v.sp;
        c.maximum = v.maxSp;
        break;
      case STATUS_LIVES: c.value = v.lives; break;
      default: c.value = v.score; break;
    }
    // Shown values stay within 0 to 999999.
    c.value = std::clamp<int64_t>(c.value, 0, 999999);
    if (IsGauge(c.kind)) {
      c.valueWidth = kStatusGaugeWidth;
      // In percent mode, value 25 of maximum 100 with threshold 25 is low (25 <= 25); a zero
      // maximum is never low.
      if (it.m_nPercent)
        c.low = c.maximum > 0 && c.value * 100 / c.maximum <= it.m_nThreshold;
      else
        c.low = c.value <= it.m_nThreshold;
    } else {
      c.valueWidth = DigitsOf(c.value) * kCharWidth;
    }
    total += c.captionWidth + c.valueWidth;
    row.push_back(std::move(c));
  }
  const int n = static_cast<int>(row.size());
  // The free width splits into n + 1 equal gaps: before, between and after the cells. With width
  // 600, cells totalling 300 and 2 cells, the gap is 100. A row that overflows gets no gaps, and
  // its cells abut.
  const int gap = kStatusWindowWidth > total ? (kStatusWindowWidth - total) / (n + 1) : 0;
  int x = kStatusWindowLeft + gap;
  for (sStatusCell& c : row) {
    c.x = x;
    x += c.captionWidth + c.valueWidth + gap;
  }
  return row;
}

void DrawStatusWindow(const cStageWorld& w, DDSURFACEDATA* dst, const sStatusWindowInfo& info,
                      DDSURFACEDATA* statusPicture) {
  Font* font = GameFont(FONT_16);
  if (!dst || !font || !font->Created()) return;
  const int lh = font->nLineHeight > 0 ? font->nLineHeight : kCharWidth;
  DDSURFACEDATA* skin = font->lpSkin && font->lpSkin->Valid() ? font->lpSkin : nullptr;
  DrawWindowFrame(dst, kStatusWindowLeft, kStatusWindowTop, kStatusWindowWidth, lh, skin, font->nBorderWidth,
                  font->nBorderColor);
  DDSURFACEDATA* digits = GameDigitSheet(FONT_16);
  // The sheet holds the ten digits side by side, so a digit is a tenth of its width.
  const bool haveDigits = digits && digits->Valid() && digits->nWidth >= 10;
  const bool havePicture = statusPicture && statusPicture->Valid();
  const int y = kStatusWindowTop;
  for (const sStatusCell& c : LayoutStatusRow(SystemData().m_StatusItems, StatusValuesOf(w, info))) {
    // Captions keep the symbol pictures: a lower-case letter is an icon from the symbol sheet.
    DrawString(*font, dst, c.x, y, c.caption, 0);
    const int vx = c.x + c.captionWidth;
    if (IsGauge(c.kind)) {
      if (!havePicture) continue;
      // Rows as for the characters' gauges: frame, value, low value.
      const bool tall = statusPicture->nHeight > 208;
      const int r0 = tall ? 208 : 128, step = tall ? 2 : 16;
      const int sx = c.kind == STATUS_LIFE ? 0 : 64;
      const int gy = y + (lh - kStatusGaugeHeight) / 2;
      Strip(dst, vx, gy, kStatusGaugeWidth, statusPicture, sx, r0);
      Strip(dst, vx, gy, StatusGaugeWidth(c.value, c.maximum), statusPicture, sx, r0 + (c.low ? 2 : 1) * step);
    } else if (haveDigits) {
      DrawNumber(dst, vx, y, digits->nWidth / 10, digits->nHeight, digits, 0, 0, 1, c.value, 1, 0);
    }
  }
}

std::string ModeCaption(int playMode, bool testPlay) {
  if (playMode == PLAY_REPLAY) {
    const auto& items = SystemData().m_TitleItems;
    // The replay title item's own label wins; the built-in caption is used only when that label is
    // empty or missing.
    if (items.size() > PLAY_REPLAY && !items[PLAY_REPLAY].m_Label.empty()) return items[PLAY_REPLAY].m_Label;
    return Utf8ToSjis("リプレイ");
  }
  if (testPlay) return Utf8ToSjis("テストプレイ");
  return {};
}

void DrawModeCaption(DDSURFACEDATA* dst, std::string_view captionSjis) {
  Font* font = GameFont(FONT_16);
  if (!dst || !font || !font->Created() || captionSjis.empty()) return;
  int chars = 0;
  const std::string line = CaptionOf(std::string(captionSjis), chars);
  // Half of a 16-dot character per character either side of x 320 centres the line.
  DrawString(*font, dst, 320 - chars * 8, kModeCaptionY, line, 0);
}

void DrawReplayBanner(DDSURFACEDATA* dst, std::string_view captionSjis) {
  if (!dst) return;
  int chars = 0;
  const std::string line = CaptionOf(std::string(captionSjis), chars);
  // The banner is at least kBannerWidth wide, widens by 32 dots per character of the 32-dot font,
  // and never exceeds the 640-dot screen.
  const int w = std::min(640, std::max(kBannerWidth, chars * 32));
  DDFillRect(dst, 320 - w / 2, kBannerY, w, kBannerHeight, kReplayBannerBack);
  Font* font = GameFont(FONT_32);
  if (font && font->Created() && chars > 0) DrawString(*font, dst, 320 - chars * 16, kBannerY, line, 0);
}
