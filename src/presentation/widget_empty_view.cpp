/*
 * Lays out the title above the message, with a spacer below that keeps both at the top of the
 * widget. The texts are shown as given, so callers translate them first; an untranslated string
 * passed here stays untranslated on screen.
 */
#include "presentation/widget_empty_view.h"

#include "presentation/colors.h"

namespace tirelo {

View WidgetEmptyView::body() const {
    return VStack(HorizontalAlignment::leading, 5,
                  {
                      Text(title)
                          .font(Font::system(12, Font::Weight::medium))
                          .foregroundStyle(mutedWhite()),
                      // The message takes every line it needs rather than being cut short.
                      Text(message)
                          .font(Font::system(13, Font::Weight::medium))
                          .foregroundStyle(Color::white().opacity(0.9))
                          .fixedSize(false, true),
                      Spacer(0),
                  })
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
}

} // namespace tirelo
