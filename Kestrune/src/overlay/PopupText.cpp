#include "Kestrune/overlay/PopupText.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/BubbleText.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kLast = POPUP_TEXT_UNITS - 1;  // units a text may take before its terminator
constexpr u32 kHandled = 5;
constexpr u32 kKindLeft = 1;
constexpr u32 kKindWide = 2;
constexpr u32 kKindRight = 3;
// A header value this long or longer is skipped.
constexpr std::size_t kHeaderValueUnits = 260;
// The narrowest a page may be wrapped to, in characters of the font size.
constexpr f32 kMinWidthChars = 4.0f;
constexpr char16_t kCannotReload[] = u"CAN'T HOT RELOAD THIS TEXT !!!";

bool IsCharset(const GameContext* world) {
    return world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager;
}

// The code a markup character has in the world's texts: with the charset
// font the strings are written in its symbol codes.
char16_t Code(const GameContext* world, char16_t c) {
    if (!IsCharset(world)) return c;
    char16_t s[2] = {c, 0};
    world->m_pStringsManager->SymbolsToText(s);
    return s[0];
}

// Plain text (the literal fallbacks, digits) into the codes the font draws.
void ToCodes(const GameContext* world, char16_t* text) {
    if (IsCharset(world)) world->m_pStringsManager->SymbolsToText(text);
}

// The text container's function; its result has no reader.
void DrawPopupText(const f32* position, u32 colour, const f32* scale, u16 param, const char16_t* text,
                   void* drawContext) {
    GameContext::DrawParticuleText(position, colour, scale, param, text, drawContext);
}

// A label record of the labels screen, or null for -1 and any label not below the count.
const LabelRecord* LabelOf(const GameContext* world, i32 label) {
    const ScreenLayeredLabels* labels = world ? world->m_pLabels.get() : nullptr;
    if (!labels || label < 0 || static_cast<std::size_t>(label) >= labels->m_aLabels.size()) return nullptr;
    return &labels->m_aLabels[static_cast<std::size_t>(label)];
}

// Speaking labels of kinds 1 and 3 talk in a bubble.
bool HasBubble(const LabelRecord* label) {
    return label && (label->m_nKind == kKindLeft || label->m_nKind == kKindRight);
}

// Ten steps of 0.1 add up to a hair above 1 in floats; that still counts as 1,
// so that a fade takes its ten frames.
bool Exceeds(f32 t) { return t > 1.0f + 1.0e-4f; }

// The leading decimal number of a value, as the header writes it.
i32 DecimalValue(const char16_t* text) {
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    i64 value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) value = std::min<i64>(value * 10 + (*text - u'0'), 0x7FFFFFFF);
    return static_cast<i32>(negative ? -value : value);
}

void Append(char16_t* out, u32* length, const char16_t* text, std::size_t count) {
    const std::size_t n = std::min<std::size_t>(count, kLast - *length);
    std::copy_n(text, n, out + *length);
    *length += static_cast<u32>(n);
    out[*length] = 0;
}

// What SetText and SetTextFormat finish with: the id kept, line breaks as
// line feeds, and the first page next.
void StartText(CPopupText* popup, i32 stringId) {
    popup->m_nStringId = stringId;
    const char16_t lineBreak = Code(GameOf(popup->m_pContext), u'|');
    for (char16_t* c = popup->m_pText; *c; ++c) {
        if (*c == lineBreak) *c = u'\n';
    }
    popup->m_pNextPage = popup->m_pText;
    popup->m_pCurrentPage = nullptr;
}

}  // namespace

CPopupText::CPopupText(WorldContext* context, const char16_t* name) : CManagedObject(context), m_szName(name) {}

CPopupText::~CPopupText() {
    // The container belongs to the renderer, which frees it with the rest.
    delete[] m_pText;
    delete[] m_pPage;
    delete[] m_pRevealed;
}

Result CPopupText::Create(const TextStyle& style) {
    m_afFontSize[0] = style.m_fCharWidth;
    m_afFontSize[1] = style.m_fCharHeight;
    for (char16_t** buffer : {&m_pText, &m_pPage, &m_pRevealed}) {
        delete[] *buffer;
        *buffer = new (std::nothrow) char16_t[POPUP_TEXT_UNITS]();
        if (!*buffer) return ERR_OUTOFMEMORY;
    }
    // Nothing may point into the buffers that went.
    m_pCurrentPage = nullptr;
    m_pNextPage = nullptr;
    m_nPageLength = 0;
    m_nRevealedCount = 0;
    C3DEngine* engine = World3DEngine(m_pContext);
    if (engine && !m_pTextContainer) {
        m_pTextContainer = static_cast<C3DContainerText*>(engine->CreateContainerText(0xFFFFFFFFu, 0));
    }
    if (m_pTextContainer) {
        const GameData* data = m_pContext->m_pGameData;
        m_pTextContainer->SetDrawFunction(&DrawPopupText);
        m_pTextContainer->SetDrawContext(GameOf(m_pContext));
        m_pTextContainer->SetScale(m_afFontSize[0], m_afFontSize[1]);
        m_pTextContainer->SetParam1(data ? data->m_nTextAlignFlags : 0);
        m_pTextContainer->SetTextPointer(m_pRevealed);
    }
    return ERR_OK;
}

Result CPopupText::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (m_pTextContainer && engine) engine->DestroyContainer(m_pTextContainer);
    m_pTextContainer = nullptr;
    Clear();
    for (char16_t** buffer : {&m_pText, &m_pPage, &m_pRevealed}) {
        delete[] *buffer;
        *buffer = nullptr;
    }
    return ERR_OK;
}

void CPopupText::SetText(i32 stringId, const char16_t* text) {
    if (!m_pText) return;
    std::fill_n(m_pText, POPUP_TEXT_UNITS, char16_t{0});
    u32 length = 0;
    if (text) Append(m_pText, &length, text, StringLength(text));
    StartText(this, stringId);
}

void CPopupText::SetTextFormat(i32 stringId, const char16_t* format, std::initializer_list<i32> arguments) {
    if (!m_pText) return;
    std::fill_n(m_pText, POPUP_TEXT_UNITS, char16_t{0});
    const GameContext* world = GameOf(m_pContext);
    if (!format) {
        // Nothing to format: an empty text.
    } else if (IsCharset(world)) {
        // Every "%" and the letter after it become the next integer, its
        // digits in the font's codes; the rest of the format stays as written.
        const char16_t percent = Code(world, u'%');
        const i32* argument = arguments.begin();
        u32 length = 0;
        const char16_t* p = format;
        while (*p) {
            const char16_t* mark = p;
            while (*mark && *mark != percent) ++mark;
            Append(m_pText, &length, p, static_cast<std::size_t>(mark - p));
            if (!*mark) break;
            if (argument != arguments.end()) {
                char16_t number[16];
                FormatString(number, u"%d", *argument++);
                ToCodes(world, number);
                Append(m_pText, &length, number, StringLength(number));
            }
            p = mark + 1;
            if (*p) ++p;  // the conversion letter, unless the format ends at the "%"
        }
    } else {
        const std::vector<FormatArg> list(arguments.begin(), arguments.end());
        FormatStringArgs(m_pText, POPUP_TEXT_UNITS, format, list.data(), list.size());
    }
    StartText(this, stringId);
}

Result CPopupText::Clear() {
    m_nLabel = -1;
    m_nFadeOutLabel = -1;
    m_nStringId = -1;
    m_pCurrentPage = nullptr;
    m_pNextPage = nullptr;
    for (char16_t* buffer : {m_pText, m_pPage, m_pRevealed}) {
        if (buffer) std::fill_n(buffer, POPUP_TEXT_UNITS, char16_t{0});
    }
    m_nPageLength = 0;
    m_nRevealedCount = 0;
    return ERR_OK;
}

bool CPopupText::BuildPage(bool animate) {
    if (!m_pNextPage || !m_pText) return true;
    const bool wasEmpty = m_pPage[0] == 0;
    GameContext* world = GameOf(m_pContext);
    const GameData* data = m_pContext->m_pGameData;
    const f32 rx = data ? data->m_fScreenRatioX : 1.0f;

    char16_t* start = m_pText + (m_pNextPage - m_pText);
    const char16_t separator = Code(world, u'#');
    char16_t* end = start;
    while (*end && *end != separator) ++end;
    const bool separated = *end != 0;
    if (separated) *end = 0;

    const i32 oldLabel = m_nLabel;
    m_nLabel = -1;
    u32 arrow = 0;
    i32 width = static_cast<i32>(m_pContext->m_nVirtualWidth) - static_cast<i32>(world ? world->m_nPopupTextBorder : 0);

    // The header: "\" then the tags "L=", "A=" and "S=", each value ended by
    // "," or, after the last, by "\".
    const char16_t* reading = start;
    const char16_t backslash = Code(world, u'\\');
    if (*reading == backslash) {
        ++reading;
        const ScreenLayeredLabels* labels = world ? world->m_pLabels.get() : nullptr;
        const bool labelsLoaded = labels && labels->m_bModelLoaded;
        const char16_t comma = Code(world, u',');
        const char16_t equals = Code(world, u'=');
        const char16_t tags[3] = {Code(world, u'L'), Code(world, u'A'), Code(world, u'S')};
        bool open = true;
        bool found = true;
        while (open && found) {
            found = false;
            for (u32 tag = 0; tag < 3 && open; ++tag) {
                if (reading[0] != tags[tag] || reading[1] != equals) continue;
                found = true;
                reading += 2;
                const char16_t* value = reading;
                while (*reading && *reading != comma && *reading != backslash) ++reading;
                const std::size_t length = static_cast<std::size_t>(reading - value);
                open = *reading == comma;
                if (*reading) ++reading;
                if (length == 0 || length >= kHeaderValueUnits || !labelsLoaded) continue;
                char16_t plain[kHeaderValueUnits];
                std::copy_n(value, length, plain);
                plain[length] = 0;
                if (IsCharset(world)) world->m_pStringsManager->TextToSymbols(plain);
                const i32 number = DecimalValue(plain);
                if (tag == 0) {
                    // A label the labels screen does not have is no label.
                    const LabelRecord* label = LabelOf(world, number - 1);
                    if (!label) continue;
                    m_nLabel = number - 1;
                    width -= static_cast<i32>(static_cast<f32>(label->m_nMargin) * rx);
                    const CMenus* menus = world->m_pMenuDialog.get();
                    if (label->m_nKind == kKindWide && menus) {
                        // Between the previous and next buttons of the menus.
                        width = static_cast<i32>(menus->m_aNavButtons[2].x - menus->m_aNavButtons[4].x -
                                                 3.0f * menus->m_fNormalButtonHalfWidth);
                    }
                } else if (tag == 1) {
                    arrow = static_cast<u32>(std::max(number, 0));
                }
            }
        }
    }
    // A wide margin or a narrow screen still leaves a few characters a line.
    const i32 minWidth = std::max(1, static_cast<i32>(std::ceil(std::fabs(m_afFontSize[0]) * kMinWidthChars)));
    width = std::clamp(width, minWidth, 0xFFFF);

    std::fill_n(m_pPage, POPUP_TEXT_UNITS, char16_t{0});
    std::fill_n(m_pRevealed, POPUP_TEXT_UNITS, char16_t{0});
    const CStringsManager* strings = world ? world->m_pStringsManager : nullptr;
    if (world && world->m_pFont) {
        world->m_pFont->FitText(m_afFontSize[0], m_afFontSize[1], reading, m_pPage, POPUP_TEXT_UNITS,
                                static_cast<u16>(width), Code(world, u' '), strings ? strings->m_szNoLineEnd : nullptr,
                                strings ? strings->m_szNoLineStart : nullptr, false);
    } else {
        StringCopy(m_pPage, POPUP_TEXT_UNITS, reading);
    }
    m_nPageLength = static_cast<u32>(StringLength(m_pPage));
    m_nRevealedCount = 0;

    if (separated) *end = separator;
    m_pNextPage = separated ? end + 1 : nullptr;
    m_pCurrentPage = start;

    std::fill_n(m_afTextOffset, 3, 0.0f);
    m_fTime = 0.0f;
    m_nState = POPUP_STATE_SHOWN;
    u16 alignFlags = data ? data->m_nTextAlignFlags : 0;
    u32 colour = 0xFFFFFFFFu;
    const LabelRecord* label = LabelOf(world, m_nLabel);
    if (HasBubble(label)) {
        f32 size[3] = {};
        if (world->m_pFont) {
            world->m_pFont->MeasureText(size, m_pPage, m_afFontSize[0], m_afFontSize[1]);
            const f32 origin[3] = {};
            world->m_pFont->GetGlyphQuad(m_afTextOffset, origin, alignFlags, size);
        }
        if (world->m_pBubbleText) world->m_pBubbleText->Layout(size[0], size[1], label->m_nKind == kKindLeft, arrow);
        alignFlags = 0;
        colour = 0xFF000000u;
        if (animate) {
            const LabelRecord* old = LabelOf(world, oldLabel);
            if (old) {
                // The same kind keeps its bubble and types anew; another fades the old one out first.
                m_nState = old->m_nKind == label->m_nKind ? POPUP_STATE_TYPING : POPUP_STATE_FADE_OUT;
            } else {
                // With nothing to fade out, a blank pause of one fade comes before the bubble.
                m_nState = m_nFadeOutLabel == -1 ? POPUP_STATE_FADE_OUT : POPUP_STATE_FADE_IN;
            }
        }
    }
    if (m_nState == POPUP_STATE_SHOWN) {
        std::copy_n(m_pPage, m_nPageLength + 1, m_pRevealed);
        m_nRevealedCount = m_nPageLength;
    }
    m_nFadeOutLabel = oldLabel;

    if (m_pTextContainer) {
        m_pTextContainer->SetColor(colour, 0, 0);
        if (m_pContext->m_pMath) m_pTextContainer->SetPosition(0.0f, 0.0f, 0.0f);
        m_pTextContainer->SetParam1(alignFlags);
        m_pTextContainer->SetTextPointer(m_pRevealed);
    }
    Update(kHandled, 0.0f, 0);
    return wasEmpty;
}

u32 CPopupText::Update(u32 button, f32 y, u32) {
    GameContext* world = GameOf(m_pContext);
    const LabelRecord* label = LabelOf(world, m_nLabel);

    f32 anchor[3] = {0.0f, y, 0.0f};
    if (label) world->m_pLabels->GetLabelPosition(anchor, static_cast<u32>(m_nLabel));
    if (m_pTextContainer && m_pContext->m_pMath) {
        m_pTextContainer->SetPosition(anchor[0] + m_afTextOffset[0], anchor[1] + m_afTextOffset[1],
                                      anchor[2] + m_afTextOffset[2]);
        m_pTextContainer->UpdateTransform();
    }

    const f32 r = static_cast<f32>(m_pContext->m_fFrameRatio);
    switch (m_nState) {
        case POPUP_STATE_FADE_IN:
            m_fTime += 0.1f * r;
            if (Exceeds(m_fTime)) {
                m_nState = POPUP_STATE_TYPING;
                m_fTime = 0.0f;
            }
            break;
        case POPUP_STATE_TYPING:
            m_fTime += 2.0f * r;
            while (m_nRevealedCount < m_nPageLength && Exceeds(m_fTime)) {
                m_pRevealed[m_nRevealedCount] = m_pPage[m_nRevealedCount];
                ++m_nRevealedCount;
                m_fTime -= 1.0f;
            }
            if (m_nRevealedCount >= m_nPageLength) {
                m_nState = POPUP_STATE_SHOWN;
                m_fTime = 0.0f;
            }
            break;
        case POPUP_STATE_FADE_OUT:
            m_fTime += 0.1f * r;
            if (Exceeds(m_fTime)) {
                m_nState = POPUP_STATE_FADE_IN;
                m_nFadeOutLabel = -1;
                m_fTime = 0.0f;
            }
            break;
        default:
            break;
    }

    // The bubble stands around the text from the start of its fade-in, when
    // nothing is typed yet: the page decides, not what was revealed.
    if (HasBubble(label) && m_nPageLength && world->m_pBubbleText) world->m_pBubbleText->SetPosition(anchor);

    CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    auto click = [menus] {
        if (menus) menus->PlayClickSound();
    };
    switch (button) {
        case NAV_NEXT:
        case NAV_NEXT_EX:
            click();
            if (m_nState != POPUP_STATE_SHOWN && m_nPageLength) {
                if (m_pRevealed) std::copy_n(m_pPage, m_nPageLength + 1, m_pRevealed);
                m_nRevealedCount = m_nPageLength;
                m_nState = POPUP_STATE_SHOWN;
                m_nFadeOutLabel = -1;
                m_fTime = 0.0f;
                return kHandled;
            }
            if (m_pNextPage) {
                BuildPage(true);
                return kHandled;
            }
            Clear();
            return NAV_NEXT;
        case NAV_PREV:
            click();
            return PreviousPage() ? kHandled : NAV_PREV;
        case NAV_CLOSE:
        case NAV_CLOSE_EX:
            click();
            Clear();
            return NAV_CLOSE;
        default:
            return button;
    }
}

bool CPopupText::PreviousPage() {
    if (!m_pText) return false;
    const char16_t separator = Code(GameOf(m_pContext), u'#');
    if (m_pCurrentPage && m_pCurrentPage >= m_pText + 2) {
        // From the last character of the previous page back to the separator before it.
        const char16_t* p = m_pCurrentPage - 2;
        while (p > m_pText && *p != separator) --p;
        if (p > m_pText)
            m_pNextPage = p + 1;
        else
            m_pNextPage = *m_pText == separator ? m_pText + 1 : m_pText;
        BuildPage(true);
        return true;
    }
    m_pNextPage = m_pText;
    m_pCurrentPage = nullptr;
    BuildPage(true);
    return false;
}

void CPopupText::DrawBackdrop(bool screenshot, bool black, bool background) {
    GameContext* world = GameOf(m_pContext);
    if (!world) return;
    CBackground* back = world->m_pBackground.get();
    if (background) {
        if (screenshot && world->m_pScreenshot && (!back || back->m_szExtraName[0] == 0)) {
            world->m_pScreenshot->SetAlpha(255);
        }
        if (back) back->DrawLayers(false, false, false, true);
    } else if (black) {
        if (screenshot && world->m_pScreenshot) world->m_pScreenshot->SetAlpha(255);
        if (back) back->DrawFade(255);
    }
    ScreenLayeredLabels* labels = world->m_pLabels.get();
    if (!labels) return;
    switch (m_nState) {
        case POPUP_STATE_FADE_IN:
            labels->DrawLabel(m_nLabel, m_fTime);
            break;
        case POPUP_STATE_TYPING:
        case POPUP_STATE_SHOWN:
            labels->DrawLabel(m_nLabel, 1.0f);
            break;
        case POPUP_STATE_FADE_OUT:
            labels->DrawLabel(m_nFadeOutLabel, 1.0f - m_fTime);
            break;
    }
}

void CPopupText::Draw() {
    if (m_nState == POPUP_STATE_FADE_OUT) return;
    GameContext* world = GameOf(m_pContext);
    CBubbleText* bubble = world ? world->m_pBubbleText.get() : nullptr;
    // The page, not the revealed part, decides: the bubble fades in before typing starts.
    if (bubble && m_nPageLength && HasBubble(LabelOf(world, m_nLabel))) {
        const f32 alpha = m_nState == POPUP_STATE_FADE_IN ? std::clamp(m_fTime, 0.0f, 1.0f) * 255.0f : 255.0f;
        bubble->RenderWithAlpha(static_cast<u8>(alpha));
    }
    if (m_nState != POPUP_STATE_FADE_IN && m_pTextContainer && m_pContext->m_pMath) m_pTextContainer->Render(0);
}

void CPopupText::HotReloadText(const CStringsRaw* table) {
    const GameContext* world = GameOf(m_pContext);
    char16_t fallback[64];
    auto literal = [&](const char16_t* text) {
        StringCopy(fallback, text);
        ToCodes(world, fallback);
        return fallback;
    };
    if (m_nStringId == -1) {
        SetText(-1, literal(kCannotReload));
    } else if (table) {
        // A given table answers for itself: past its end the text is empty.
        SetText(m_nStringId, const_cast<CStringsRaw*>(table)->Get(static_cast<u32>(m_nStringId)));
    } else {
        CStringsRaw* strings = world && world->m_pStringsManager ? world->m_pStringsManager->m_pTable : nullptr;
        const u32 id = static_cast<u32>(m_nStringId);
        SetText(m_nStringId, strings && id < strings->m_nCount ? strings->Get(id) : literal(MISSING_STRING_TEXT));
    }
    BuildPage(true);
}

bool CPopupText::IsIdle() const { return !m_pCurrentPage && !m_pNextPage && (!m_pPage || m_pPage[0] == 0); }
