#pragma once

// The host's view of a widget: a static configuration (kind, provider, content function, gallery
// texts, families), erased to one `Widget` type so that a bundle can hold widgets of different
// providers and entry types.

#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/timeline.h"
#include "host/widget_family.h"
#include "toolkit/view.h"

namespace tirelo {

// A provider answers the host's three requests with entries of its `Entry` type, each of which
// has a `date`. Completions are called once, before the request returns.
template <class P>
concept TimelineProvider = requires(const P& provider, const TimelineProviderContext& context,
                                    const typename P::Entry& entry) {
    { provider.placeholder(context) } -> std::convertible_to<typename P::Entry>;
    provider.getSnapshot(context, std::function<void(const typename P::Entry&)>{});
    provider.getTimeline(context, std::function<void(const Timeline<typename P::Entry>&)>{});
    { entry.date } -> std::convertible_to<std::chrono::system_clock::time_point>;
};

template <TimelineProvider Provider> class StaticConfiguration {
  public:
    using Entry = typename Provider::Entry;
    using Content = std::function<View(const Entry&)>;

    StaticConfiguration(std::string kind, Provider provider, Content content)
        : kind_(std::move(kind)), provider_(std::move(provider)), content_(std::move(content)) {}

    StaticConfiguration configurationDisplayName(const std::string& name) const {
        auto copy = *this;
        copy.displayName_ = name;
        return copy;
    }
    StaticConfiguration description(const std::string& text) const {
        auto copy = *this;
        copy.description_ = text;
        return copy;
    }
    StaticConfiguration supportedFamilies(const std::vector<WidgetFamily>& families) const {
        auto copy = *this;
        copy.families_ = families;
        return copy;
    }

    const std::string& kind() const { return kind_; }
    const Provider& provider() const { return provider_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& description() const { return description_; }
    const std::vector<WidgetFamily>& supportedFamilies() const { return families_; }
    // The widget's content for one entry.
    View content(const Entry& entry) const { return content_(entry); }

  private:
    std::string kind_;
    Provider provider_;
    Content content_;
    std::string displayName_;
    std::string description_;
    // Without a choice, a widget is offered in every family.
    std::vector<WidgetFamily> families_{WidgetFamily::systemSmall, WidgetFamily::systemMedium};
};

// An entry as the host holds it: its date, and the widget's content for it, built on demand.
struct HostedEntry {
    std::chrono::system_clock::time_point date;
    std::function<View()> content;
};

// A configured widget, whatever its provider and entry type.
class Widget {
  public:
    template <TimelineProvider Provider>
    Widget(StaticConfiguration<Provider> configuration) // NOLINT: a configuration is a widget
        : kind_(configuration.kind()), displayName_(configuration.displayName()),
          description_(configuration.description()), families_(configuration.supportedFamilies()),
          requests_(makeRequests(
              std::make_shared<const StaticConfiguration<Provider>>(std::move(configuration)))) {}

    const std::string& kind() const { return kind_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& description() const { return description_; }
    const std::vector<WidgetFamily>& supportedFamilies() const { return families_; }

    HostedEntry placeholder(const TimelineProviderContext& context) const {
        return requests_->placeholder(context);
    }
    void getSnapshot(const TimelineProviderContext& context,
                     const std::function<void(const HostedEntry&)>& completion) const {
        requests_->getSnapshot(context, completion);
    }
    void getTimeline(const TimelineProviderContext& context,
                     const std::function<void(const Timeline<HostedEntry>&)>& completion) const {
        requests_->getTimeline(context, completion);
    }

  private:
    struct Requests {
        std::function<HostedEntry(const TimelineProviderContext&)> placeholder;
        std::function<void(const TimelineProviderContext&,
                           const std::function<void(const HostedEntry&)>&)>
            getSnapshot;
        std::function<void(const TimelineProviderContext&,
                           const std::function<void(const Timeline<HostedEntry>&)>&)>
            getTimeline;
    };

    template <class Provider>
    static std::shared_ptr<const Requests>
    makeRequests(std::shared_ptr<const StaticConfiguration<Provider>> configuration) {
        using Entry = typename Provider::Entry;
        // The hosted entry keeps its own copy of the provider's entry, so the content can be
        // built whenever the host draws it.
        auto host = [configuration](const Entry& entry) {
            return HostedEntry{entry.date,
                               [configuration, entry] { return configuration->content(entry); }};
        };
        auto requests = std::make_shared<Requests>();
        requests->placeholder = [configuration, host](const TimelineProviderContext& context) {
            return host(configuration->provider().placeholder(context));
        };
        requests->getSnapshot = [configuration,
                                 host](const TimelineProviderContext& context,
                                       const std::function<void(const HostedEntry&)>& completion) {
            configuration->provider().getSnapshot(
                context, [&](const Entry& entry) { completion(host(entry)); });
        };
        requests->getTimeline =
            [configuration,
             host](const TimelineProviderContext& context,
                   const std::function<void(const Timeline<HostedEntry>&)>& completion) {
                configuration->provider().getTimeline(
                    context, [&](const Timeline<Entry>& timeline) {
                        Timeline<HostedEntry> hosted{{}, timeline.policy};
                        hosted.entries.reserve(timeline.entries.size());
                        for (const Entry& entry : timeline.entries) {
                            hosted.entries.push_back(host(entry));
                        }
                        completion(hosted);
                    });
            };
        return requests;
    }

    std::string kind_;
    std::string displayName_;
    std::string description_;
    std::vector<WidgetFamily> families_;
    std::shared_ptr<const Requests> requests_;
};

// The widgets an extension offers, in order.
class WidgetBundle {
  public:
    explicit WidgetBundle(std::vector<Widget> widgets) : widgets_(std::move(widgets)) {}
    const std::vector<Widget>& widgets() const { return widgets_; }

  private:
    std::vector<Widget> widgets_;
};

} // namespace tirelo
