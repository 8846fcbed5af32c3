#!/usr/bin/python3
"""Generate the bundled sample skins of the launcher.

Writes skin/config.xml (all 116 keys the launcher reads) and every image that
it names into skin/data/, and the same skin in English into skin-en/ (the 116
keys and every text key of the launcher, so that no built-in Chinese text
shows; its images that carry no text are the same files as skin/'s), then
checks both:

  * config.xml is well formed and holds exactly the 116 keys the launcher reads
    (skin-en: and the text keys);
  * every image key names an existing file; button bitmaps have exactly the
    size of their configured rectangle and are 24-bit BMPs;
  * the login background has alpha 0 on its outer ring, partly transparent
    shadow pixels and an opaque body under the browser and the buttons;
  * no pixel of any image is pure green RGB(0, 255, 0) (the colour key);
  * the picture is an animated, looping GIF with a graphic control
    extension per frame.

Usage (Debian's python3 with python3-pil; the pyenv python has no PIL):

    /usr/bin/python3 scripts/make-skin.py            # build + check
    /usr/bin/python3 scripts/make-skin.py --check    # check only
    /usr/bin/python3 scripts/make-skin.py --sheet /tmp/sheet.png

Output is deterministic: no time stamps, no unseeded randomness.
"""

import argparse
import math
import os
import random
import struct
import zlib
import sys
import xml.etree.ElementTree as ET

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The skin being made or checked: select() sets these and the skin's words below.
SKIN = os.path.join(ROOT, "skin")
DATA = os.path.join(SKIN, "data")

FONT_CJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
FONT_LATIN_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

S = 4  # supersampling factor for vector shapes

# --------------------------------------------------------------------------
# The complete key list, in the order the launcher's windows ask for them.
# --------------------------------------------------------------------------
BUTTONS_51 = ["refreshbtn", "cachebtn", "closebtn", "winbtn", "minibtn",
              "traybtn", "paybtn", "webbtn", "forumbtn", "servicebtn"]
BUTTONS_52 = ["closebtn", "winbtn", "minibtn", "traybtn", "cachebtn",
              "refreshbtn", "servicebtn", "forumbtn", "webbtn", "paybtn"]


def known_keys():
    keys = ["login_bg", "login_url"]
    keys += ["login_browserctrl_" + s for s in ("posx", "posy", "width", "height")]
    for b in ("minibtn", "closebtn"):
        keys += ["login_%s_%s" % (b, s) for s in ("posx", "posy", "width", "height")]
        keys += ["login_%s_%s" % (b, s) for s in ("normal", "down", "over")]
    keys += ["game_bg", "game_title", "game_title_r", "game_title_g", "game_title_b",
             "game_title_posx", "game_title_posy", "game_gamepic_posx",
             "game_gamepic_posy", "game_gamepic_normal"]
    for b in BUTTONS_51:
        keys += ["game_%s_%s" % (b, s) for s in ("normal", "down", "over", "tips")]
    for b in BUTTONS_52:
        keys += ["game_%s_%s" % (b, s) for s in ("posx", "posy", "width", "height")]
    keys += ["game_paybtn_url", "game_webbtn_url", "game_servicebtn_url",
             "game_forumbtn_url", "game_closebtn_callbacktips"]
    keys += ["trusted_hosts"]
    return keys


KNOWN_KEYS = known_keys()
assert len(KNOWN_KEYS) == 116 and len(set(KNOWN_KEYS)) == 116

# --------------------------------------------------------------------------
# Layout (pixels).  Login: from the top-left corner of the background image.
# Game: posx is the distance from the RIGHT edge of the client area to the
# button's left edge; posy from the top edge.
# --------------------------------------------------------------------------
LOGIN_W, LOGIN_H = 860, 560
MARGIN = 16                                   # transparent shadow margin
PANEL = (MARGIN, MARGIN, LOGIN_W - MARGIN, LOGIN_H - MARGIN)  # 828 x 528
PANEL_RADIUS = 10
HEADER_BOTTOM = 66                            # header band y 16..66
# The launcher shows the login page 20 px right of and below the browser rectangle's corner
# (the 20 px band above and left of it shows the background image) and cuts it at the
# rectangle's right and bottom edges. So the rectangle starts 20 px above and left of the
# panel's page area and is 20 px larger: the page covers exactly that area.
PAGE_INSET = 20
LOGIN_PAGE = (28, 76, 804, 436)               # x, y, w, h of the page as it shows
LOGIN_BROWSER = (LOGIN_PAGE[0] - PAGE_INSET, LOGIN_PAGE[1] - PAGE_INSET,
                 LOGIN_PAGE[2] + PAGE_INSET, LOGIN_PAGE[3] + PAGE_INSET)
# The page ends this far right of and below the rectangle's corner (login window created at
# 1200 x 975 at 100 % display scaling: 1200 - 50, 975 - 200).
PAGE_RIGHT_END, PAGE_BOTTOM_END = 1150, 775
PAGE_FILL = (236, 239, 246)                   # the panel's page area, under the page
LOGIN_MINI = (774, 29, 30, 24)
LOGIN_CLOSE = (806, 29, 30, 24)

GAME_W, GAME_H = 1024, 640
GAME_BAND = 31
GAME_PIC = (8, 4)                             # 24 x 24 GIF
GAME_PIC_SIZE = 24
GAME_TITLE = (38, 9)                          # label is 70 x 18
GAME_TITLE_RGB = (240, 204, 128)
BTN_Y, BTN_H = 4, 24

# role -> (posx from right, width, label text or None for an icon-only button)
GAME_BUTTONS = {
    "closebtn":   (32, 28, None),
    "winbtn":     (60, 28, None),
    "minibtn":    (88, 28, None),
    "traybtn":    (116, 28, None),
    "refreshbtn": (182, 56, "刷新"),
    "cachebtn":   (252, 66, "清缓存"),
    "servicebtn": (320, 56, "客服"),
    "forumbtn":   (380, 56, "论坛"),
    "webbtn":     (440, 56, "官网"),
    "paybtn":     (504, 60, "充值"),
}

GAME_TIPS = {
    "refreshbtn": "刷新页面 (F5)",
    "cachebtn": "清除浏览器缓存",
    "closebtn": "关闭",
    "winbtn": "最大化 / 还原",
    "minibtn": "最小化",
    "traybtn": "隐藏到系统托盘 (F4 老板键)",
    "paybtn": "账号充值",
    "webbtn": "打开游戏官网",
    "forumbtn": "玩家论坛",
    "servicebtn": "在线客服",
}

GAME_URLS = {
    "paybtn": "https://example.com/pay/",
    "webbtn": "https://example.com/",
    "servicebtn": "https://example.com/support/",
    "forumbtn": "https://example.com/forum/",
}

GAME_NAME = "星域传说"
GAME_NAME_EN = "STAR REALM ONLINE"
CLOSE_CONFIRM = "确定要退出游戏吗？"
HEALTH_ADVICE = "抵制不良游戏  拒绝盗版游戏  注意自我保护  谨防受骗上当  适度游戏益脑  沉迷游戏伤身  合理安排时间  享受健康生活"
CONNECTING = "正在连接游戏服务器…"
NAME_FONT = None          # set by select(): the header's font for GAME_NAME
LABEL_FONT = None         # the button labels' font
TEXTS = {}                # the launcher's text keys the skin sets, in order
NARROW_GAME_BG = False    # a narrow band-only game_bg (no watermark) in place of the full one

# The English skin: its own words, wider buttons for its labels, and every text key of the
# launcher (ConfigKeys.cpp's TextKeys), so that nothing of the launcher's own shows in Chinese.
ENGLISH_BUTTONS = {
    "closebtn":   (32, 28, None),
    "winbtn":     (60, 28, None),
    "minibtn":    (88, 28, None),
    "traybtn":    (116, 28, None),
    "refreshbtn": (192, 66, "Refresh"),
    "cachebtn":   (282, 86, "Clear cache"),
    "servicebtn": (362, 68, "Support"),
    "forumbtn":   (426, 60, "Forum"),
    "webbtn":     (498, 68, "Website"),
    "paybtn":     (566, 64, "Top up"),
}
ENGLISH_TIPS = {
    "refreshbtn": "Reload the page (F5)",
    "cachebtn": "Clear the browser cache",
    "closebtn": "Close",
    "winbtn": "Maximise / restore",
    "minibtn": "Minimise",
    "traybtn": "Hide to the notification area (F4)",
    "paybtn": "Top up your account",
    "webbtn": "Open the game's website",
    "forumbtn": "Player forum",
    "servicebtn": "Customer support",
}
ENGLISH_TEXTS = [
    ("message_caption", "Notice"),
    ("login_minibtn_tips", "Minimise"),
    ("login_closebtn_tips", "Close"),
    ("login_closebtn_callbacktips", "This closes the game. Continue?"),
    ("game_cachebtn_callbacktips", "Clear the browser cache?"),
    ("game_cachebtn_donetips", "The cache has been cleared."),
    ("game_cachebtn_donecaption", "Done"),
    ("game_trayicon_tips", "Star Realm Online"),
    ("game_traymenu_close", "Close"),
    ("game_traymenu_open", "Open"),
    ("client_notice", "The game client could not be started."),
    ("client_notice_program", "Program:"),
    ("client_notice_reason", "Reason:"),
    ("client_notice_errorcode", "error code"),
    ("error_page_title", "This page cannot be opened"),
    ("error_page_retry", "Try again"),
    ("error_page_hint", "Press F5 to try again."),
    ("error_page_errorcode", "Error code:"),
    ("error_reason_noconnection", "The server cannot be reached. Check your network connection."),
    ("error_reason_servernotfound", "The server was not found. Check your network connection or try again later."),
    ("error_reason_timedout", "The server took too long to answer. Try again later."),
    ("error_reason_connectionlost", "The network connection was lost. Try again."),
    ("error_reason_nodata", "The server sent no data. Try again later."),
    ("error_reason_servererror", "The server failed. Try again later."),
    ("error_reason_serverbusy", "The server is busy. Try again later."),
    ("error_reason_notfound", "This page does not exist."),
    ("error_reason_forbidden", "The server refused access."),
    ("error_reason_authentication", "The server asks you to sign in."),
    ("error_reason_badrequest", "The server could not handle the request."),
    ("error_reason_badaddress", "The page's address is not valid."),
    ("error_reason_redirect", "The page could not be forwarded. Try again later."),
    ("error_reason_security", "The secure connection failed. Check the system's clock or try again later."),
    ("error_reason_cannotshow", "The page's content cannot be shown."),
    ("error_reason_general", "The page cannot be opened. Try again later."),
    ("error_reason_openedelsewhere", "This page is not one of the trusted sites: it was opened in your browser."),
]

SKINS = {
    "skin": dict(GAME_NAME=GAME_NAME, GAME_NAME_EN=GAME_NAME_EN, CLOSE_CONFIRM=CLOSE_CONFIRM,
                 HEALTH_ADVICE=HEALTH_ADVICE, CONNECTING=CONNECTING, GAME_BUTTONS=GAME_BUTTONS,
                 GAME_TIPS=GAME_TIPS, NAME_FONT=(FONT_CJK, 22), LABEL_FONT=FONT_CJK, TEXTS={},
                 NARROW_GAME_BG=False),
    "skin-en": dict(GAME_NAME="Star Realm", GAME_NAME_EN="ONLINE",
                    CLOSE_CONFIRM="Quit the game now?",
                    HEALTH_ADVICE="Play in moderation  \u00b7  Beware of fraud  \u00b7  "
                                  "Take regular breaks  \u00b7  Enjoy a healthy life",
                    CONNECTING=None, GAME_BUTTONS=ENGLISH_BUTTONS, GAME_TIPS=ENGLISH_TIPS,
                    NAME_FONT=(FONT_LATIN_BOLD, 20), LABEL_FONT=FONT_CJK,
                    TEXTS=dict(ENGLISH_TEXTS), NARROW_GAME_BG=True),
}


def select(name):
    """Makes the named skin the one that is built and checked."""
    global SKIN, DATA
    SKIN = os.path.join(ROOT, name)
    DATA = os.path.join(SKIN, "data")
    globals().update(SKINS[name])
LOGIN_URL = "http://127.0.0.1:8765/login.html"
# The sample pages, the game's main page and the hand-off address all live on the sample server.
TRUSTED_HOSTS = "127.0.0.1:8765"

# palette
INK_DARK = (14, 16, 30)
GOLD = (240, 204, 128)
GOLD_DEEP = (196, 146, 62)
ICON_FG = (206, 214, 232)
ICON_FG_HI = (255, 255, 255)
CLOSE_RED = (212, 54, 48)


def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


# --------------------------------------------------------------------------
# small drawing helpers
# --------------------------------------------------------------------------
def lerp(a, b, t):
    return a + (b - a) * t


def lerp_rgb(c1, c2, t):
    return tuple(int(round(lerp(c1[i], c2[i], t))) for i in range(3))


def vgradient(w, h, stops):
    """RGB image with a vertical gradient through (pos 0..1, colour) stops."""
    col = Image.new("RGB", (1, h))
    px = col.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for i in range(len(stops) - 1):
            p0, c0 = stops[i]
            p1, c1 = stops[i + 1]
            if t <= p1 or i == len(stops) - 2:
                u = 0.0 if p1 == p0 else min(1.0, max(0.0, (t - p0) / (p1 - p0)))
                px[0, y] = lerp_rgb(c0, c1, u)
                break
    return col.resize((w, h), Image.NEAREST)


def radial_glow(w, h, cx, cy, radius, rgb, strength):
    """RGBA layer: colour rgb with alpha falling off from (cx, cy)."""
    small = Image.new("L", (w // 4, h // 4))
    px = small.load()
    for y in range(h // 4):
        for x in range(w // 4):
            d = math.hypot(x * 4 - cx, y * 4 - cy) / radius
            a = max(0.0, 1.0 - d)
            px[x, y] = int(255 * strength * a * a)
    alpha = small.resize((w, h), Image.BILINEAR)
    layer = Image.new("RGBA", (w, h), rgb + (0,))
    layer.putalpha(alpha)
    return layer


def stars(img, box, count, seed, max_alpha=150):
    """Sprinkle deterministic faint stars over an RGBA image inside box."""
    rnd = random.Random(seed)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    x0, y0, x1, y1 = box
    for _ in range(count):
        x = rnd.randrange(x0, x1)
        y = rnd.randrange(y0, y1)
        a = rnd.randrange(40, max_alpha)
        c = rnd.choice([(255, 255, 255), (200, 215, 255), (255, 236, 200)])
        d.point((x, y), fill=c + (a,))
        if rnd.random() < 0.08:   # a few brighter crosses
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                d.point((x + dx, y + dy), fill=c + (a // 3,))
    return Image.alpha_composite(img, layer)


class Canvas:
    """Supersampled RGBA drawing layer; coordinates are given in 1x pixels."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def _p(self, pts):
        return [(x * S, y * S) for x, y in pts]

    def rect(self, x0, y0, x1, y1, fill):
        """Filled rectangle covering pixels [x0, x1) x [y0, y1)."""
        self.d.rectangle([x0 * S, y0 * S, x1 * S - 1, y1 * S - 1], fill=fill)

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, width=1.0):
        self.d.rounded_rectangle([x0 * S, y0 * S, x1 * S - 1, y1 * S - 1], radius=r * S,
                                 fill=fill, outline=outline, width=max(1, int(width * S)))

    def line(self, pts, fill, width):
        self.d.line(self._p(pts), fill=fill, width=max(1, int(round(width * S))), joint="curve")

    def poly(self, pts, fill):
        self.d.polygon(self._p(pts), fill=fill)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1.0):
        self.d.ellipse([x0 * S, y0 * S, x1 * S - 1, y1 * S - 1], fill=fill, outline=outline,
                       width=max(1, int(round(width * S))))

    def arc(self, x0, y0, x1, y1, start, end, fill, width):
        self.d.arc([x0 * S, y0 * S, x1 * S - 1, y1 * S - 1], start, end, fill=fill,
                   width=max(1, int(round(width * S))))

    def result(self):
        return self.img.resize((self.w, self.h), Image.BOX)


def text_size(fnt, text):
    x0, y0, x1, y1 = fnt.getbbox(text)
    return x1 - x0, y1 - y0, x0, y0


def draw_text_centered(img, box, text, fnt, fill, shadow=None):
    """Draw text centred in box (x0, y0, x1, y1) on an RGBA image."""
    w, h, ox, oy = text_size(fnt, text)
    x = box[0] + (box[2] - box[0] - w) // 2 - ox
    y = box[1] + (box[3] - box[1] - h) // 2 - oy
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    if shadow:
        d.text((x, y + 1), text, font=fnt, fill=shadow)
    d.text((x, y), text, font=fnt, fill=fill)
    return Image.alpha_composite(img, layer)


# --------------------------------------------------------------------------
# emblem (logo): gold four-point star in a blue disc; used by the header,
# the icon and the animated picture
# --------------------------------------------------------------------------
def star_points(cx, cy, r_out, r_in, angle_deg, points=4):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(angle_deg + i * 180.0 / points - 90)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def emblem(size, angle=0.0, glow=0.5, bg=None):
    """Emblem image of size x size pixels (RGBA, or RGB over bg)."""
    SS = 8
    n = size * SS
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = n / 2
    # outer ring (gold) and disc (deep blue gradient approximated by rings)
    d.ellipse([0, 0, n - 1, n - 1], fill=GOLD_DEEP + (255,))
    ring = max(1, int(n * 0.07))
    inner = [ring, ring, n - 1 - ring, n - 1 - ring]
    steps = 12
    for i in range(steps):
        t = i / (steps - 1)
        inset = ring + (n / 2 - ring) * t * 0.9
        col = lerp_rgb((20, 34, 92), (58, 96, 200), t)
        d.ellipse([inset, inset - t * n * 0.05, n - 1 - inset, n - 1 - inset - t * n * 0.05],
                  fill=col + (255,))
    # glow behind the star
    g = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    gd = ImageDraw.Draw(g)
    gr = n * (0.22 + 0.12 * glow)
    gd.ellipse([c - gr, c - gr, c + gr, c + gr], fill=(255, 230, 160, int(90 + 120 * glow)))
    g = g.filter(ImageFilter.GaussianBlur(n * 0.08))
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).ellipse(inner, fill=255)
    g.putalpha(Image.composite(g.getchannel("A"), Image.new("L", (n, n), 0), mask))
    img = Image.alpha_composite(img, g)
    d = ImageDraw.Draw(img)
    # the star
    d.polygon(star_points(c, c, n * 0.40, n * 0.11, angle), fill=(255, 226, 150, 255))
    d.polygon(star_points(c, c, n * 0.25, n * 0.07, angle + 45), fill=(255, 246, 214, 230))
    d.ellipse([c - n * 0.05, c - n * 0.05, c + n * 0.05, c + n * 0.05], fill=(255, 255, 255, 255))
    img = img.resize((size, size), Image.BOX)
    if bg is None:
        return img
    base = Image.new("RGBA", (size, size), bg + (255,))
    return Image.alpha_composite(base, img).convert("RGB")


# --------------------------------------------------------------------------
# button icons, drawn into a Canvas at (ox, oy) in 1x pixels
# --------------------------------------------------------------------------
def icon_minimize(cv, ox, oy, col):
    cv.rect(ox + 1, oy + 8, ox + 11, oy + 10, col)


def icon_maximize(cv, ox, oy, col):
    cv.rect(ox + 1, oy + 1, ox + 11, oy + 3, col)       # thick top edge
    cv.rect(ox + 1, oy + 3, ox + 2, oy + 11, col)
    cv.rect(ox + 10, oy + 3, ox + 11, oy + 11, col)
    cv.rect(ox + 1, oy + 10, ox + 11, oy + 11, col)


def icon_close(cv, ox, oy, col):
    cv.line([(ox + 1.5, oy + 1.5), (ox + 10.5, oy + 10.5)], col, 1.7)
    cv.line([(ox + 10.5, oy + 1.5), (ox + 1.5, oy + 10.5)], col, 1.7)


def icon_tray(cv, ox, oy, col):
    # arrow down into a tray
    cv.rect(ox + 5, oy, ox + 7, oy + 6, col)
    cv.poly([(ox + 2.5, oy + 4.5), (ox + 9.5, oy + 4.5), (ox + 6, oy + 8.5)], col)
    cv.rect(ox + 0, oy + 8, ox + 1, oy + 12, col)
    cv.rect(ox + 11, oy + 8, ox + 12, oy + 12, col)
    cv.rect(ox + 0, oy + 11, ox + 12, oy + 12, col)


def icon_refresh(cv, ox, oy, col):
    cv.arc(ox + 1, oy + 1, ox + 13, oy + 13, -30, 250, col, 1.7)
    # arrow head at the open end (upper right)
    cv.poly([(ox + 9.0, oy + 0.6), (ox + 13.6, oy + 2.2), (ox + 10.6, oy + 6.0)], col)


def icon_cache(cv, ox, oy, col):
    # trash can
    cv.rect(ox + 1, oy + 2, ox + 13, oy + 3.5, col)
    cv.rect(ox + 5, oy + 0.5, ox + 9, oy + 2, col)
    cv.poly([(ox + 2.5, oy + 4.5), (ox + 11.5, oy + 4.5), (ox + 10.7, oy + 13.5), (ox + 3.3, oy + 13.5)], col)
    for x in (5, 7, 9):
        cv.rect(ox + x - 0.5, oy + 6, ox + x + 0.5, oy + 12, (0, 0, 0, 0))


def icon_pay(cv, ox, oy, col, ink):
    cv.ellipse(ox, oy, ox + 14, oy + 14, fill=col)
    # yen sign
    cv.line([(ox + 4.2, oy + 3.2), (ox + 7, oy + 7.2), (ox + 9.8, oy + 3.2)], ink, 1.5)
    cv.line([(ox + 7, oy + 7), (ox + 7, oy + 11.5)], ink, 1.5)
    cv.line([(ox + 4.5, oy + 8), (ox + 9.5, oy + 8)], ink, 1.1)
    cv.line([(ox + 4.5, oy + 10), (ox + 9.5, oy + 10)], ink, 1.1)


def icon_web(cv, ox, oy, col):
    # globe
    cv.ellipse(ox + 0.5, oy + 0.5, ox + 13.5, oy + 13.5, outline=col, width=1.3)
    cv.ellipse(ox + 4, oy + 0.5, ox + 10, oy + 13.5, outline=col, width=1.1)
    cv.line([(ox + 1, oy + 7), (ox + 13, oy + 7)], col, 1.1)
    cv.line([(ox + 2.2, oy + 4), (ox + 11.8, oy + 4)], col, 0.9)
    cv.line([(ox + 2.2, oy + 10), (ox + 11.8, oy + 10)], col, 0.9)


def icon_forum(cv, ox, oy, col, cut=(0, 0, 0, 0)):
    # two speech bubbles
    cv.rrect(ox + 4, oy + 4, ox + 14, oy + 11, 2.5, fill=col)
    cv.poly([(ox + 10, oy + 10), (ox + 12.5, oy + 13.5), (ox + 12.5, oy + 10)], col)
    cv.rrect(ox + 0, oy + 0.5, ox + 10, oy + 8, 2.5, fill=cut)
    cv.rrect(ox + 0.8, oy + 1.3, ox + 9.2, oy + 7.2, 2, fill=col)
    cv.poly([(ox + 2.2, oy + 6.5), (ox + 1.5, oy + 10), (ox + 5, oy + 7)], col)


def icon_service(cv, ox, oy, col):
    # headset
    cv.arc(ox + 1.5, oy + 0.5, ox + 12.5, oy + 12, 180, 360, col, 1.6)
    cv.rrect(ox + 0.5, oy + 6, ox + 4, oy + 11.5, 1.2, fill=col)
    cv.rrect(ox + 10, oy + 6, ox + 13.5, oy + 11.5, 1.2, fill=col)
    cv.arc(ox + 3, oy + 5, ox + 12, oy + 13.8, 20, 110, col, 1.2)
    cv.ellipse(ox + 5, oy + 11.8, ox + 8, oy + 14, fill=col)


# --------------------------------------------------------------------------
# buttons
# --------------------------------------------------------------------------
def make_sys_button(base_rgb, w, h, kind, state, close_red=True):
    """Icon-only caption button over a crop of the background."""
    base = base_rgb.convert("RGBA")
    cv = Canvas(w, h)
    if state == "over":
        if kind == "close" and close_red:
            cv.rrect(1, 1, w - 1, h - 1, 3, fill=CLOSE_RED + (255,))
        else:
            cv.rrect(1, 1, w - 1, h - 1, 3, fill=(255, 255, 255, 40),
                     outline=(255, 255, 255, 46), width=1)
    elif state == "down":
        if kind == "close" and close_red:
            cv.rrect(1, 1, w - 1, h - 1, 3, fill=(150, 32, 30, 255))
        else:
            cv.rrect(1, 1, w - 1, h - 1, 3, fill=(0, 0, 0, 90),
                     outline=(0, 0, 0, 70), width=1)
    base = Image.alpha_composite(base, cv.result())
    col = (ICON_FG_HI if state != "normal" else ICON_FG) + (255,)
    cv = Canvas(w, h)
    shift = 1 if state == "down" else 0
    ox = (w - 12) // 2 + shift
    oy = (h - 12) // 2 + shift
    {"minimize": icon_minimize, "maximize": icon_maximize, "close": icon_close,
     "tray": icon_tray}[kind](cv, ox, oy, col)
    return Image.alpha_composite(base, cv.result()).convert("RGB")


def make_label_button(base_rgb, w, h, role, label, state):
    base = base_rgb.convert("RGBA")
    fnt = font(LABEL_FONT, 12)
    pay = role == "paybtn"
    cv = Canvas(w, h)
    if pay:
        top, bot = {"normal": ((250, 214, 132), (214, 156, 60)),
                    "over": ((255, 230, 160), (232, 176, 78)),
                    "down": ((178, 122, 40), (214, 160, 74))}[state]
        cv.rrect(1, 1, w - 1, h - 1, 4, fill=(90, 58, 14, 255))
        grad = vgradient(w - 4, h - 4, [(0, top), (1, bot)]).convert("RGBA")
        base = Image.alpha_composite(base, cv.result())
        mask = Canvas(w, h)
        mask.rrect(2, 2, w - 2, h - 2, 3, fill=(255, 255, 255, 255))
        m = mask.result().getchannel("A")
        layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        layer.paste(grad, (2, 2))
        layer.putalpha(Image.composite(m, Image.new("L", (w, h), 0), m))
        base = Image.alpha_composite(base, layer)
        # top highlight line
        hl = Canvas(w, h)
        hl.rect(4, 2, w - 4, 3, (255, 255, 255, 110 if state != "down" else 40))
        base = Image.alpha_composite(base, hl.result())
        fg = (74, 40, 6, 255)
    else:
        if state == "over":
            cv.rrect(1, 1, w - 1, h - 1, 3, fill=(255, 255, 255, 36),
                     outline=(255, 255, 255, 60), width=1)
        elif state == "down":
            cv.rrect(1, 1, w - 1, h - 1, 3, fill=(0, 0, 0, 90),
                     outline=(0, 0, 0, 80), width=1)
        base = Image.alpha_composite(base, cv.result())
        fg = ((255, 255, 255) if state != "normal" else ICON_FG) + (255,)
    shift = 1 if state == "down" else 0
    tw, th, tox, toy = text_size(fnt, label)
    total = 14 + 4 + tw
    ox = (w - total) // 2 + shift
    oy = (h - 14) // 2 + shift
    cv = Canvas(w, h)
    if role == "refreshbtn":
        icon_refresh(cv, ox, oy, fg)
    elif role == "cachebtn":
        icon_cache(cv, ox, oy, fg)
    elif role == "paybtn":
        icon_pay(cv, ox, oy, (122, 70, 10, 255), (255, 226, 150, 255))
    elif role == "webbtn":
        icon_web(cv, ox, oy, fg)
    elif role == "forumbtn":
        icon_forum(cv, ox, oy, fg)
    elif role == "servicebtn":
        icon_service(cv, ox, oy, fg)
    base = Image.alpha_composite(base, cv.result())
    # label
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    tx = ox + 18 - tox
    ty = (h - th) // 2 - toy + shift
    if not pay:
        d.text((tx, ty + 1), label, font=fnt, fill=(0, 0, 0, 110))
    d.text((tx, ty), label, font=fnt, fill=fg)
    return Image.alpha_composite(base, layer).convert("RGB")


# --------------------------------------------------------------------------
# login background
# --------------------------------------------------------------------------
def rounded_mask(w, h, box, r):
    m = Image.new("L", (w * S, h * S), 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(m).rounded_rectangle([x0 * S, y0 * S, x1 * S - 1, y1 * S - 1],
                                        radius=r * S, fill=255)
    return m.resize((w, h), Image.BOX)


def make_login_bg():
    w, h = LOGIN_W, LOGIN_H
    x0, y0, x1, y1 = PANEL
    # --- soft shadow in the transparent margin
    sh = Image.new("L", (w, h), 0)
    ImageDraw.Draw(sh).rounded_rectangle([x0 + 1, y0 + 3, x1 - 2, y1 + 1], radius=PANEL_RADIUS,
                                         fill=200)
    sh = sh.filter(ImageFilter.GaussianBlur(6))
    # fade the shadow smoothly to exactly 0 over the outermost 4 pixels
    ramp = Image.new("L", (w, h), 0)
    rp = ramp.load()
    for y in range(h):
        for x in range(w):
            dist = min(x, y, w - 1 - x, h - 1 - y)
            rp[x, y] = 0 if dist <= 0 else min(255, dist * 64)
    shp = sh.load()
    for y in range(h):
        for x in range(w):
            shp[x, y] = shp[x, y] * rp[x, y] // 255
    shadow = Image.new("RGBA", (w, h), (4, 6, 14, 0))
    shadow.putalpha(sh)

    # --- panel body
    pw, ph = x1 - x0, y1 - y0
    body = vgradient(pw, ph, [(0.0, (40, 48, 86)), (0.35, (26, 31, 62)), (1.0, (14, 16, 34))])
    body = body.convert("RGBA")
    body = Image.alpha_composite(body, radial_glow(pw, ph, pw * 0.78, ph * 0.10, pw * 0.55,
                                                   (120, 90, 200), 0.35))
    body = Image.alpha_composite(body, radial_glow(pw, ph, pw * 0.12, ph * 0.95, pw * 0.45,
                                                   (40, 110, 190), 0.25))
    body = stars(body, (0, 0, pw, ph), 260, seed=7)

    # header band (panel coordinates)
    hb = HEADER_BOTTOM - y0
    band = vgradient(pw, hb, [(0, (30, 36, 70)), (1, (18, 21, 44))]).convert("RGBA")
    band.putalpha(225)
    body.alpha_composite(band, (0, 0))
    d = ImageDraw.Draw(body)
    d.line([(0, hb), (pw, hb)], fill=(200, 160, 90, 150))        # gold rule
    d.line([(0, hb + 1), (pw, hb + 1)], fill=(0, 0, 0, 120))
    d.line([(0, 1), (pw, 1)], fill=(120, 130, 190, 90))           # top sheen

    # emblem + game name
    em = emblem(34, angle=0, glow=0.6)
    body.alpha_composite(em, (14, (hb - 34) // 2))
    title_font = font(*NAME_FONT)
    tl = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
    td = ImageDraw.Draw(tl)
    tw, th, tox, toy = text_size(title_font, GAME_NAME)
    tx, ty = 58 - tox, (hb - th) // 2 - toy - 1
    td.text((tx + 1, ty + 2), GAME_NAME, font=title_font, fill=(0, 0, 0, 170))
    body = Image.alpha_composite(body, tl)
    # gold gradient text
    tmask = Image.new("L", (pw, ph), 0)
    ImageDraw.Draw(tmask).text((tx, ty), GAME_NAME, font=title_font, fill=255)
    gold = vgradient(pw, hb, [(0, (255, 240, 196)), (0.5, (246, 206, 120)), (1, (200, 140, 56))])
    goldl = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
    goldl.paste(gold.convert("RGBA"), (0, 0))
    goldl.putalpha(tmask)
    body = Image.alpha_composite(body, goldl)
    sub = font(FONT_LATIN_BOLD, 9)
    d = ImageDraw.Draw(body)
    sx = 58 + tw + 12
    # letter-spaced subtitle
    for ch in GAME_NAME_EN:
        d.text((sx, (hb - 9) // 2), ch, font=sub, fill=(150, 160, 205, 255))
        sx += sub.getbbox(ch)[2] + 2 if ch != " " else 5

    # frame around the page as it shows (panel coordinates)
    bx, by, bw, bh = LOGIN_PAGE
    bx -= x0
    by -= y0
    d.rectangle([bx - 2, by - 2, bx + bw + 1, by + bh + 1], outline=(6, 8, 18, 255))
    d.rectangle([bx - 1, by - 1, bx + bw, by + bh], outline=(84, 96, 150, 255))
    d.rectangle([bx, by, bx + bw - 1, by + bh - 1], fill=PAGE_FILL + (255,))
    # footer: health gaming advice
    ff = font(FONT_CJK, 11)
    body = draw_text_centered(body, (0, by + bh + 2, pw, ph - 1), HEALTH_ADVICE, ff,
                              (128, 138, 178, 255))

    # panel outline (inner 1px light edge) then the rounded alpha mask
    ol = Canvas(pw, ph)
    ol.rrect(0, 0, pw, ph, PANEL_RADIUS, outline=(110, 122, 190, 150), width=1)
    body = Image.alpha_composite(body, ol.result())
    pmask = rounded_mask(pw, ph, (0, 0, pw, ph), PANEL_RADIUS)
    body.putalpha(pmask)

    out = shadow.copy()
    panel_layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    panel_layer.paste(body, (x0, y0))
    out = Image.alpha_composite(out, panel_layer)
    # clean RGB under alpha 0 (keeps the file deterministic and key-free)
    px = out.load()
    for y in range(h):
        for x in range(w):
            if px[x, y][3] == 0:
                px[x, y] = (0, 0, 0, 0)
    return out


# --------------------------------------------------------------------------
# game window background
# --------------------------------------------------------------------------
BAND_STOPS = [(0.0, (44, 52, 86)), (1.0, (27, 32, 58))]
BAND_ROWS = 48   # the band gradient covers rows 0..47 (the image is stretched)


def make_game_bg():
    if NARROW_GAME_BG:
        return make_narrow_game_bg()
    w, h = GAME_W, GAME_H
    img = vgradient(w, h, [(0.0, (22, 26, 48)), (0.5, (14, 17, 34)), (1.0, (8, 9, 20))]).convert("RGBA")
    img = Image.alpha_composite(img, radial_glow(w, h, w * 0.5, h * 0.55, w * 0.5, (70, 60, 150), 0.30))
    img = stars(img, (0, BAND_ROWS, w, h), 420, seed=11, max_alpha=120)
    # centred emblem + name as a watermark (seen only before the page paints)
    em = emblem(96, glow=0.4)
    a = em.getchannel("A").point(lambda v: v * 60 // 100)
    em.putalpha(a)
    img.alpha_composite(em, ((w - 96) // 2, h // 2 - 90))
    img = draw_text_centered(img, (0, h // 2 + 14, w, h // 2 + 50), GAME_NAME,
                             font(FONT_CJK, 28), (200, 170, 110, 150))
    img = draw_text_centered(img, (0, h // 2 + 52, w, h // 2 + 72), CONNECTING,
                             font(FONT_CJK, 13), (150, 160, 200, 140))
    # top band: horizontally uniform, subtle vertical gradient
    band = vgradient(w, BAND_ROWS, BAND_STOPS)
    img.paste(band, (0, 0))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=(96, 108, 160, 255))          # top sheen
    d.line([(0, BAND_ROWS), (w, BAND_ROWS)], fill=(170, 136, 80, 255))
    d.line([(0, BAND_ROWS + 1), (w, BAND_ROWS + 1)], fill=(6, 7, 16, 255))
    return img.convert("RGB")


def make_narrow_game_bg():
    """The band and the gradient beneath it, 16 px wide: the window stretches it to its width
    as it does the full image, and the page covers everything below the band, so it looks the
    same at a fraction of the size (no stars, no watermark)."""
    w, h = 16, GAME_H
    img = vgradient(w, h, [(0.0, (22, 26, 48)), (0.5, (14, 17, 34)), (1.0, (8, 9, 20))])
    img.paste(vgradient(w, BAND_ROWS, BAND_STOPS), (0, 0))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=(96, 108, 160))
    d.line([(0, BAND_ROWS), (w, BAND_ROWS)], fill=(170, 136, 80))
    d.line([(0, BAND_ROWS + 1), (w, BAND_ROWS + 1)], fill=(6, 7, 16))
    return img.convert("RGB")


def game_button_base(w):
    """Crop of the band under a game button (rows BTN_Y..BTN_Y+BTN_H)."""
    band = vgradient(8, BAND_ROWS, BAND_STOPS)
    strip = band.crop((0, BTN_Y, 1, BTN_Y + BTN_H))
    return strip.resize((w, BTN_H), Image.NEAREST)


# --------------------------------------------------------------------------
# animated GIF (own encoder: full frames, one global colour table, a
# NETSCAPE2.0 loop extension and a graphic control extension per frame)
# --------------------------------------------------------------------------
def lzw_encode(indices, min_code_size):
    clear = 1 << min_code_size
    eoi = clear + 1
    out = bytearray()
    bitbuf = 0
    nbits = 0

    def emit(code, size):
        nonlocal bitbuf, nbits
        bitbuf |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bitbuf & 0xFF)
            bitbuf >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, eoi + 1, min_code_size + 1

    table, next_code, code_size = reset()
    emit(clear, code_size)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], code_size)
        if next_code < 4096:
            table[wk] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear, code_size)
            table, next_code, code_size = reset()
        w = (k,)
    if w:
        emit(table[w], code_size)
        # the decoder adds an entry for the last code too
        if next_code < 4096 and next_code >= (1 << code_size) and code_size < 12:
            code_size += 1
    emit(eoi, code_size)
    if nbits:
        out.append(bitbuf & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path, frames, delay_cs=10):
    """frames: list of RGB images of one size; writes a looping GIF89a."""
    w, h = frames[0].size
    strip = Image.new("RGB", (w, h * len(frames)))
    for i, f in enumerate(frames):
        strip.paste(f, (0, i * h))
    pal_img = strip.quantize(colors=256, method=Image.MEDIANCUT, dither=Image.NONE)
    palette = pal_img.getpalette()[:256 * 3]
    palette += [0] * (256 * 3 - len(palette))
    for i in range(256):
        if tuple(palette[i * 3:i * 3 + 3]) == (0, 255, 0):
            palette[i * 3:i * 3 + 3] = [0, 254, 0]
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0x80 | (7 << 4) | 7, 0, 0)  # GCT of 256 entries
    out += bytes(palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"           # loop forever
    out += b"\x21\xFE" + sub_blocks(b"Star Realm Online - launcher skin")
    for i in range(len(frames)):
        idx = list(pal_img.crop((0, i * h, w, (i + 1) * h)).getdata())
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 1 << 2, delay_cs, 0, 0)  # disposal 1
        out += struct.pack("<BHHHHB", 0x2C, 0, 0, w, h, 0)
        out.append(8)
        out += sub_blocks(lzw_encode(idx, 8))
    out.append(0x3B)
    with open(path, "wb") as f:
        f.write(out)


def make_gamepic_frames():
    base_rgb = game_button_base(GAME_PIC_SIZE).crop((0, 0, GAME_PIC_SIZE, GAME_PIC_SIZE))
    bg = base_rgb.getpixel((0, GAME_PIC_SIZE // 2))
    frames = []
    n = 10
    for i in range(n):
        angle = 90.0 * i / n        # four-fold star: 90 degrees is a full cycle
        glow = 0.5 + 0.5 * math.cos(2 * math.pi * i / n)
        em = emblem(GAME_PIC_SIZE, angle=angle, glow=glow)
        frame = Image.new("RGBA", (GAME_PIC_SIZE, GAME_PIC_SIZE), bg + (255,))
        frame.paste(base_rgb, (0, 0))
        frames.append(Image.alpha_composite(frame, em).convert("RGB"))
    return frames


# --------------------------------------------------------------------------
# icon file (classic DIB entries: 32-bit BGRA + AND mask; no PNG entries)
# --------------------------------------------------------------------------
def png_icon_image(bottom_up_bgra, w, h):
    rows = []
    for y in range(h):
        src = bottom_up_bgra[(h - 1 - y) * w * 4:(h - y) * w * 4]
        row = bytearray(b"\x00")
        for x in range(w):
            b, g, r, a = src[x * 4:x * 4 + 4]
            row += bytes((r, g, b, a))
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def write_ico(path, images):
    entries = []
    blobs = []
    for im in images:
        w, h = im.size
        px = im.load()
        xor = bytearray()
        for y in range(h - 1, -1, -1):
            for x in range(w):
                r, g, b, a = px[x, y]
                if a == 0:
                    r = g = b = 0
                xor += bytes((b, g, r, a))
        row = ((w + 31) // 32) * 4
        andm = bytearray()
        for y in range(h - 1, -1, -1):
            bits = bytearray(row)
            for x in range(w):
                if px[x, y][3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            andm += bits
        hdr = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(andm), 0, 0, 0, 0)
        blob = hdr + bytes(xor) + bytes(andm)
        if w >= 32:
            # The larger images as PNG (Windows Vista and later read them): a third of the bytes,
            # which the launcher's own icon resource carries too.
            blob = png_icon_image(bytes(xor), w, h)
        blobs.append(blob)
        entries.append((w, h))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (w, h), blob in zip(entries, blobs):
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def make_icon_image(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    em = emblem(size, glow=0.7)
    img.alpha_composite(em)
    return img


# --------------------------------------------------------------------------
# config.xml
# --------------------------------------------------------------------------
FILES = {}


def config_values():
    v = {}
    v["login_bg"] = "login_bg.png"
    v["login_url"] = LOGIN_URL
    for k, n in zip(("posx", "posy", "width", "height"), LOGIN_BROWSER):
        v["login_browserctrl_" + k] = str(n)
    for b, rect, stem in (("minibtn", LOGIN_MINI, "login_min"), ("closebtn", LOGIN_CLOSE, "login_close")):
        for k, n in zip(("posx", "posy", "width", "height"), rect):
            v["login_%s_%s" % (b, k)] = str(n)
        for s in ("normal", "down", "over"):
            v["login_%s_%s" % (b, s)] = "%s_%s.bmp" % (stem, s)
    v["game_bg"] = "game_bg.bmp"
    v["game_title"] = GAME_NAME
    v["game_title_r"], v["game_title_g"], v["game_title_b"] = (str(c) for c in GAME_TITLE_RGB)
    v["game_title_posx"], v["game_title_posy"] = (str(c) for c in GAME_TITLE)
    v["game_gamepic_posx"], v["game_gamepic_posy"] = (str(c) for c in GAME_PIC)
    v["game_gamepic_normal"] = "game_pic.gif"
    for b in BUTTONS_51:
        stem = "game_" + b.replace("btn", "")
        for s in ("normal", "down", "over"):
            v["game_%s_%s" % (b, s)] = "%s_%s.bmp" % (stem, s)
        v["game_%s_tips" % b] = GAME_TIPS[b]
    for b in BUTTONS_52:
        posx, width, _ = GAME_BUTTONS[b]
        v["game_%s_posx" % b] = str(posx)
        v["game_%s_posy" % b] = str(BTN_Y)
        v["game_%s_width" % b] = str(width)
        v["game_%s_height" % b] = str(BTN_H)
    for b in ("paybtn", "webbtn", "servicebtn", "forumbtn"):
        v["game_%s_url" % b] = GAME_URLS[b]
    v["game_closebtn_callbacktips"] = CLOSE_CONFIRM
    v["trusted_hosts"] = TRUSTED_HOSTS
    v.update(TEXTS)
    return v


def xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def write_config(path):
    v = config_values()
    groups = [
        ("Login window", KNOWN_KEYS[:20]),
        ("Game window skin", KNOWN_KEYS[20:70]),
        ("Game window buttons: posx is measured from the RIGHT edge of the client area",
         KNOWN_KEYS[70:110]),
        ("Shortcut addresses and close confirmation", KNOWN_KEYS[110:115]),
        ("The hosts whose pages may drive the launcher", KNOWN_KEYS[115:]),
    ]
    if TEXTS:
        groups.append(("The launcher's own texts", list(TEXTS)))
    # Comments stay outside the root element: inside it the configuration
    # store would enter them too (under the DOM's name "#comment").
    if TEXTS:
        head = ["<!-- Sample skin of the launcher in English. Generated by scripts/make-skin.py;",
                "     edit the script, not this file. Flat: one child element of <config> per key",
                "     (%d keys and %d texts), grouped:" % (len(KNOWN_KEYS), len(TEXTS))]
    else:
        head = ["<!-- Sample skin of the launcher. Generated by scripts/make-skin.py; edit the script,",
                "     not this file. Flat: one child element of <config> per key (%d keys), grouped:"
                % len(KNOWN_KEYS)]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>'] + head
    lines += ["       %s" % title for title, _ in groups]
    lines += ["     Image values name files in the data folder. -->", "<config>"]
    for title, keys in groups:
        lines.append("")
        for k in keys:
            lines.append("  <%s>%s</%s>" % (k, xml_escape(v[k]), k))
    lines.append("</config>")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------
# build
# --------------------------------------------------------------------------
def save_bmp(img, name):
    assert img.mode == "RGB"
    img.save(os.path.join(DATA, name), "BMP")


def build():
    os.makedirs(DATA, exist_ok=True)
    v = config_values()

    login_bg = make_login_bg()
    login_bg.save(os.path.join(DATA, v["login_bg"]), "PNG", optimize=True)

    for b, rect, kind in (("minibtn", LOGIN_MINI, "minimize"), ("closebtn", LOGIN_CLOSE, "close")):
        x, y, w, h = rect
        crop = login_bg.crop((x, y, x + w, y + h)).convert("RGB")
        for s in ("normal", "down", "over"):
            save_bmp(make_sys_button(crop, w, h, kind, s), v["login_%s_%s" % (b, s)])

    save_bmp(make_game_bg(), v["game_bg"])
    sys_kind = {"closebtn": "close", "winbtn": "maximize", "minibtn": "minimize", "traybtn": "tray"}
    for b, (posx, w, label) in GAME_BUTTONS.items():
        base = game_button_base(w)
        for s in ("normal", "down", "over"):
            if label is None:
                img = make_sys_button(base, w, BTN_H, sys_kind[b], s)
            else:
                img = make_label_button(base, w, BTN_H, b, label, s)
            save_bmp(img, v["game_%s_%s" % (b, s)])

    write_gif(os.path.join(DATA, v["game_gamepic_normal"]), make_gamepic_frames(), delay_cs=10)
    write_ico(os.path.join(DATA, "main.ico"), [make_icon_image(s) for s in (32, 16, 48)])
    write_config(os.path.join(SKIN, "config.xml"))


# --------------------------------------------------------------------------
# checks
# --------------------------------------------------------------------------
def image_files(cfg):
    names = {}
    for k, val in cfg.items():
        if k == "login_bg" or k == "game_bg" or k == "game_gamepic_normal" or \
                k.endswith(("_normal", "_down", "_over")):
            names[k] = val
    return names


def no_pure_green(img):
    rgb = img.convert("RGBA")
    r, g, b, _ = rgb.split()
    # pixels with r==0, g==255, b==0
    m = Image.merge("RGB", (r.point(lambda v: 255 if v == 0 else 0),
                            g.point(lambda v: 255 if v == 255 else 0),
                            b.point(lambda v: 255 if v == 0 else 0)))
    lo = m.convert("L").point(lambda v: 255 if v == 255 else 0)
    return lo.getbbox() is None


def gif_blocks(data):
    """Walk a GIF's blocks; return (frames, has_loop, gce_per_frame, delays)."""
    assert data[:6] in (b"GIF87a", b"GIF89a")
    flags = data[10]
    off = 13 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
    frames = 0
    loop = False
    gce_pending = False
    gce_frames = 0
    delays = []

    def chain(o):
        while data[o]:
            o += data[o] + 1
        return o + 1
    while True:
        b = data[off]
        if b == 0x3B:
            break
        if b == 0x21:
            label = data[off + 1]
            if label == 0xFF:
                if data[off + 3:off + 14] == b"NETSCAPE2.0":
                    loop = True
                off = chain(off + 14)
            elif label == 0xF9:
                gce_pending = True
                delays.append(struct.unpack("<H", data[off + 4:off + 6])[0])
                off += 8
            elif label == 0xFE:
                off = chain(off + 2)
            elif label == 0x01:
                off = chain(off + 15)
            else:
                raise ValueError("unknown extension")
        elif b == 0x2C:
            p = data[off + 9]
            lct = 3 * (2 << (p & 7)) if p & 0x80 else 0
            off = chain(off + 11 + lct)
            frames += 1
            if gce_pending:
                gce_frames += 1
            gce_pending = False
        else:
            raise ValueError("bad block 0x%02x at %d" % (b, off))
    return frames, loop, gce_frames, delays


def shown_page(host, image_size):
    """Where the launcher shows the page for a browser rectangle: (x, y, w, h)."""
    x, y, w, h = host
    left, top = x + PAGE_INSET, y + PAGE_INSET
    right = min(x + w, x + PAGE_RIGHT_END, image_size[0])
    bottom = min(y + h, y + PAGE_BOTTOM_END, image_size[1])
    return (left, top, max(0, right - left), max(0, bottom - top))


def page_area_matches(bg, page):
    """The page fill covers exactly the page: inside all fill, the ring around it not."""
    x, y, w, h = page
    rgb = bg.convert("RGB")
    inside = rgb.crop((x, y, x + w, y + h)).getcolors(1)
    if not inside or inside[0][1] != PAGE_FILL:
        return False
    px = rgb.load()
    ring = [(x + i, y - 1) for i in range(w)] + [(x + i, y + h) for i in range(w)] + \
           [(x - 1, y + j) for j in range(h)] + [(x + w, y + j) for j in range(h)]
    return all(px[p] != PAGE_FILL for p in ring)


def check():
    errors = []
    path = os.path.join(SKIN, "config.xml")
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'):
        errors.append("config.xml: missing UTF-8 encoding declaration")
    if raw.count(b"<!--") != raw.split(b"<config>")[0].count(b"<!--"):
        errors.append("config.xml: comment inside the root element (the store would enter it)")
    root = ET.fromstring(raw)
    keys = [child.tag for child in root]
    wanted = KNOWN_KEYS + list(TEXTS)
    if keys != wanted:
        missing = set(wanted) - set(keys)
        extra = set(keys) - set(wanted)
        errors.append("config.xml keys differ from the known keys: missing %s extra %s count %d"
                      % (sorted(missing), sorted(extra), len(keys)))
    cfg = {child.tag: (child.text or "") for child in root}
    for child in root:
        if len(child):
            errors.append("%s has nested elements" % child.tag)
        if not (child.text or "").strip():
            errors.append("%s is empty" % child.tag)
        try:
            (child.text or "").encode("gbk")
        except UnicodeEncodeError:
            errors.append("%s is not representable in code page 936" % child.tag)
        if TEXTS and any("\u2e80" <= c <= "\u9fff" or "\uff00" <= c <= "\uffef"
                         for c in child.text or ""):
            errors.append("%s holds Chinese text in the English skin" % child.tag)
    ints = [k for k in KNOWN_KEYS if k.endswith(("_posx", "_posy", "_width", "_height", "_r", "_g", "_b"))]
    for k in ints:
        if not cfg.get(k, "").isdigit():
            errors.append("%s is not a plain decimal integer: %r" % (k, cfg.get(k)))
    if errors:
        return errors

    def geti(k):
        return int(cfg[k])

    # every image exists, has no pure green pixel; sizes match rectangles
    for k, name in sorted(image_files(cfg).items()):
        p = os.path.join(DATA, name)
        if not os.path.isfile(p):
            errors.append("%s: data/%s missing" % (k, name))
            continue
        im = Image.open(p)
        frames = getattr(im, "n_frames", 1)
        for i in range(frames):
            im.seek(i)
            if not no_pure_green(im):
                errors.append("%s: data/%s frame %d has a pure green pixel" % (k, name, i))
        if name.endswith(".bmp"):
            with open(p, "rb") as f:
                hdr = f.read(54)
            bpp = struct.unpack("<H", hdr[28:30])[0]
            if bpp != 24:
                errors.append("data/%s is %d-bit, not 24-bit" % (name, bpp))
        for prefix in ("login_minibtn", "login_closebtn") + tuple("game_" + b for b in BUTTONS_51):
            if k.startswith(prefix + "_"):
                want = (geti(prefix + "_width"), geti(prefix + "_height"))
                if im.size != want:
                    errors.append("data/%s is %s, rectangle wants %s" % (name, im.size, want))
    ico = Image.open(os.path.join(DATA, "main.ico"))
    if not no_pure_green(ico):
        errors.append("main.ico has a pure green pixel")
    sizes = sorted(ico.info.get("sizes", []))
    if sizes != [(16, 16), (32, 32), (48, 48)]:
        errors.append("main.ico sizes %s" % sizes)

    # login background: alpha
    bg = Image.open(os.path.join(DATA, cfg["login_bg"]))
    if bg.mode != "RGBA":
        errors.append("login_bg has no alpha channel (%s)" % bg.mode)
    else:
        w, h = bg.size
        a = bg.getchannel("A")
        ap = a.load()
        ring = [ap[x, 0] for x in range(w)] + [ap[x, h - 1] for x in range(w)] + \
               [ap[0, y] for y in range(h)] + [ap[w - 1, y] for y in range(h)]
        if max(ring) != 0:
            errors.append("login_bg: outer ring alpha is not 0")
        hist = a.histogram()
        if sum(hist[1:255]) < 1000:
            errors.append("login_bg: too few half-transparent shadow pixels")
        if hist[0] < 1000 or hist[255] < w * h // 2:
            errors.append("login_bg: expected a transparent margin and an opaque body")
        host = (geti("login_browserctrl_posx"), geti("login_browserctrl_posy"),
                geti("login_browserctrl_width"), geti("login_browserctrl_height"))
        page = shown_page(host, (w, h))
        if page != LOGIN_PAGE:
            errors.append("the page shows at %s, not on the panel's page area %s" % (page, LOGIN_PAGE))
        if not page_area_matches(bg, page):
            errors.append("the panel's page area in login_bg is not exactly %s" % (page,))
        rects = [host]
        for b in ("login_minibtn", "login_closebtn"):
            rects.append((geti(b + "_posx"), geti(b + "_posy"), geti(b + "_width"), geti(b + "_height")))
        # The page and the buttons lie on the opaque body; the rest of the browser rectangle
        # (its see-through band) only has to stay inside the image.
        for x, y, rw, rh in [page] + rects[1:]:
            if x < 0 or y < 0 or x + rw > w or y + rh > h:
                errors.append("login rectangle %s outside the background" % ((x, y, rw, rh),))
            elif a.crop((x, y, x + rw, y + rh)).getextrema() != (255, 255):
                errors.append("login rectangle %s not fully on the opaque body" % ((x, y, rw, rh),))
        x, y, rw, rh = host
        if x < 0 or y < 0 or x + rw > w or y + rh > h:
            errors.append("browser rectangle %s outside the background" % (host,))
        # buttons must not overlap each other or the browser
        for i in range(len(rects)):
            for j in range(i + 1, len(rects)):
                x0, y0, w0, h0 = rects[i]
                x1, y1, w1, h1 = rects[j]
                if x0 < x1 + w1 and x1 < x0 + w0 and y0 < y1 + h1 and y1 < y0 + h0:
                    errors.append("login rectangles overlap: %s %s" % (rects[i], rects[j]))

    # game buttons inside the 31-pixel band, no overlaps (at any client width)
    spans = []
    for b in BUTTONS_52:
        px, py, bw, bh = (geti("game_%s_%s" % (b, s)) for s in ("posx", "posy", "width", "height"))
        if py < 0 or py + bh > GAME_BAND:
            errors.append("game %s leaves the top band" % b)
        if bw > px:
            errors.append("game %s crosses the right edge" % b)
        spans.append((b, -px, -px + bw))
    spans.sort(key=lambda s: s[1])
    for (b0, l0, r0), (b1, l1, r1) in zip(spans, spans[1:]):
        if r0 > l1:
            errors.append("game buttons overlap: %s %s" % (b0, b1))
    leftmost = -spans[0][1]
    title_right = geti("game_title_posx") + 70
    if title_right + 40 > GAME_W * 0.75 * 0.9 - leftmost:
        pass  # informational only; the window is at least ~700 px wide

    # GIF structure
    with open(os.path.join(DATA, cfg["game_gamepic_normal"]), "rb") as f:
        gif = f.read()
    frames, loop, gce_frames, delays = gif_blocks(gif)
    if not (8 <= frames <= 12):
        errors.append("gif has %d frames" % frames)
    if not loop:
        errors.append("gif has no NETSCAPE2.0 loop extension")
    if gce_frames != frames:
        errors.append("gif: %d of %d frames have a graphic control extension" % (gce_frames, frames))
    if set(delays) != {10}:
        errors.append("gif delays %s" % sorted(set(delays)))
    gim = Image.open(os.path.join(DATA, cfg["game_gamepic_normal"]))
    if gim.n_frames != frames or gim.size != (GAME_PIC_SIZE, GAME_PIC_SIZE):
        errors.append("gif decodes as %d frames of %s" % (gim.n_frames, gim.size))
    return errors


# --------------------------------------------------------------------------
# contact sheet (for looking at the result; not committed)
# --------------------------------------------------------------------------
def contact_sheet(out_path):
    cfg = {c.tag: c.text for c in ET.parse(os.path.join(SKIN, "config.xml")).getroot()}
    tiles = []
    checker = Image.new("RGB", (16, 16), (200, 200, 200))
    ImageDraw.Draw(checker).rectangle([0, 0, 7, 7], fill=(150, 150, 150))
    ImageDraw.Draw(checker).rectangle([8, 8, 15, 15], fill=(150, 150, 150))

    def on_checker(im):
        im = im.convert("RGBA")
        bgc = Image.new("RGBA", im.size)
        for y in range(0, im.size[1], 16):
            for x in range(0, im.size[0], 16):
                bgc.paste(checker, (x, y))
        return Image.alpha_composite(bgc, im).convert("RGB")

    lb = Image.open(os.path.join(DATA, cfg["login_bg"]))
    comp = lb.copy()
    for b in ("login_minibtn", "login_closebtn"):
        bi = Image.open(os.path.join(DATA, cfg[b + "_normal"])).convert("RGBA")
        comp.paste(bi, (int(cfg[b + "_posx"]), int(cfg[b + "_posy"])))
    tiles.append(("login_bg with buttons", on_checker(comp)))
    # game band mock-up at 900 px client width
    gw = 900
    gb = Image.open(os.path.join(DATA, cfg["game_bg"])).resize((gw, 560))
    g = gb.crop((0, 0, gw, 60)).copy()
    gif = Image.open(os.path.join(DATA, cfg["game_gamepic_normal"]))
    g.paste(gif.convert("RGB"), (int(cfg["game_gamepic_posx"]), int(cfg["game_gamepic_posy"])))
    ImageDraw.Draw(g).text((int(cfg["game_title_posx"]), int(cfg["game_title_posy"]) + 1), cfg["game_title"],
                           font=font(LABEL_FONT, 12),
                           fill=tuple(int(cfg["game_title_" + c]) for c in "rgb"))
    for b in BUTTONS_52:
        bi = Image.open(os.path.join(DATA, cfg["game_%s_normal" % b]))
        g.paste(bi, (gw - int(cfg["game_%s_posx" % b]), int(cfg["game_%s_posy" % b])))
    ImageDraw.Draw(g).rectangle([0, 31, gw, 60], fill=(250, 250, 252))
    tiles.append(("game band mock-up (900 px client)", g.resize((gw * 2, 120), Image.NEAREST)))
    for s in ("normal", "over", "down"):
        row = Image.new("RGB", (1500, 60), (40, 40, 40))
        x = 4
        for b in ["login_minibtn", "login_closebtn"] + ["game_" + k for k in BUTTONS_51]:
            bi = Image.open(os.path.join(DATA, cfg["%s_%s" % (b, s)]))
            bi = bi.resize((bi.size[0] * 2, bi.size[1] * 2), Image.NEAREST)
            row.paste(bi, (x, 6))
            x += bi.size[0] + 6
        tiles.append(("buttons: " + s + " (2x)", row))
    fr = Image.new("RGB", (12 * 100, 110), (40, 40, 40))
    for i in range(gif.n_frames):
        gif.seek(i)
        fr.paste(gif.convert("RGB").resize((96, 96), Image.NEAREST), (i * 100, 6))
    tiles.append(("game_pic.gif frames (4x)", fr))
    ico = Image.open(os.path.join(DATA, "main.ico"))
    irow = Image.new("RGB", (300, 110), (220, 220, 220))
    x = 4
    for sz in (16, 32, 48):
        ico.size = (sz, sz)
        im = ico.convert("RGBA")
        irow.paste(on_checker(im.resize((sz * 2, sz * 2), Image.NEAREST)), (x, 4))
        x += sz * 2 + 8
    tiles.append(("main.ico 16/32/48 (2x)", irow))
    gbs = Image.open(os.path.join(DATA, cfg["game_bg"])).resize((512, 320))
    tiles.append(("game_bg (1/2)", gbs))
    width = max(t[1].size[0] for t in tiles) + 20
    height = sum(t[1].size[1] + 26 for t in tiles) + 10
    sheet = Image.new("RGB", (width, height), (255, 255, 255))
    d = ImageDraw.Draw(sheet)
    y = 6
    for title, im in tiles:
        d.text((10, y), title, font=font(FONT_LATIN_BOLD, 12), fill=(0, 0, 0))
        sheet.paste(im, (10, y + 18))
        y += im.size[1] + 26
    sheet.save(out_path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="only check the committed skins")
    ap.add_argument("--sheet", metavar="PNG",
                    help="also write a contact sheet of each skin (skin-en's: PNG's name + -en)")
    args = ap.parse_args()
    failed = False
    for name in SKINS:
        select(name)
        if not args.check:
            build()
        errors = check()
        if args.sheet:
            root, ext = os.path.splitext(args.sheet)
            contact_sheet(args.sheet if name == "skin" else root + "-en" + ext)
        for e in errors:
            print("FAIL: %s: %s" % (name, e))
        failed = failed or bool(errors)
        if not errors:
            print("%s OK: config.xml has the %d known keys%s; images checked"
                  % (name, len(KNOWN_KEYS), " and %d texts" % len(TEXTS) if TEXTS else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
