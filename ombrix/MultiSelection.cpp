/*
 * Repeats edits made on a master chain on a list of slave chains. The first add() with a master
 * present registers this object on the master's processors, their inner effects, two levels of
 * modulators and the sends; removing the last slave unregisters it. A callback looks up the
 * counterpart of the changed entity on each slave and applies the value there. Those changes can
 * be announced in turn, so repeating_S is set for as long as a repetition runs and makes the
 * callbacks it causes return at once.
 */
#include "ombrix/Chain.h"

#include "ombrix/Modulator.h"
#include "ombrix/processor/Sends.h"

#include <algorithm>

namespace ombrix
{
namespace
{
// True while a change is being repeated on slaves: the callbacks that the repetition
// causes are not edits made on a master. Message thread only.
bool repeating_S = false;

// The destructor clears the flag instead of restoring it, so scopes must not nest: test
// repeating_S before creating one.
struct RepeatScope
{
    RepeatScope() { repeating_S = true; }
    ~RepeatScope() { repeating_S = false; }
};

// A processor that holds an effect is watched too: it has no parameters of its own
// (the effect's are repeated through its processor listener), but its bypass is the
// entity's.
template <typename F>
void forEachListenedEntity(Chain* chain, F&& f)
{
    for (int i = 0; i < chain->numProcessors(); ++i)
    {
        auto* p = chain->processor(i);
        f(static_cast<Entity*>(p));
        for (int j = 0; j < p->numModulators(); ++j)
        {
            auto* m = p->modulator(j);
            for (int k = 0; k < m->numModulators(); ++k)
                f(static_cast<Entity*>(m->modulator(k)));
            f(static_cast<Entity*>(m));
        }
    }
}

// Matches on class and ordinal together, not on the position in the chain. Anything that is not a
// processor never matches.
bool sameProcessor(Entity const* a, Entity const* b)
{
    auto const* pa = dynamic_cast<Processor const*>(a);
    auto const* pb = dynamic_cast<Processor const*>(b);
    return pa != nullptr && pb != nullptr && pa->getClass() == pb->getClass() && pa->classOrdinal == pb->classOrdinal;
}

// Climbs both owner chains in step. For a class 7 modulator sitting on a class 5 modulator, the
// candidate must be 7 on 5 as well, and the processors at the top must match.
bool correspond(Modulator const* candidate, Modulator const* source)
{
    if (candidate->getClass() != source->getClass())
        return false;
    Entity const* a = candidate->owner;
    Entity const* b = source->owner;
    while (true)
    {
        auto const* ma = dynamic_cast<Modulator const*>(a);
        auto const* mb = dynamic_cast<Modulator const*>(b);
        // One chain has reached its top while the other is still at a modulator: the depths
        // differ.
        if ((ma == nullptr) != (mb == nullptr))
            return false;
        if (ma == nullptr)
            return sameProcessor(a, b);
        if (ma->getClass() != mb->getClass())
            return false;
        a = ma->owner;
        b = mb->owner;
    }
}
} // namespace

void Chain::MultiSelection::add(Chain* chain)
{
    if (chain == nullptr)
        return;
    if (std::find(slaves.begin(), slaves.end(), chain) == slaves.end())
        slaves.push_back(chain);
    // Without a master the slave is kept but nothing is registered; a later add() tries again.
    if (listening || master == nullptr)
        return;
    for (int i = 0; i < master->numProcessors(); ++i)
        if (auto* effect = master->processor(i)->inner())
            effect->addListener(this);
    forEachListenedEntity(master, [this](Entity* e) { e->addListener(this); });
    if (master->sends() != nullptr)
        master->sends()->addListener(this);
    listening = true;
}

void Chain::MultiSelection::remove(Chain* chain)
{
    slaves.erase(std::remove(slaves.begin(), slaves.end(), chain), slaves.end());
    if (slaves.empty())
        stopListening();
}

void Chain::MultiSelection::stopListening()
{
    if (master == nullptr || master->numProcessors() == 0)
    {
        listening = false;
        return;
    }
    // Mirrors the registration in add(): a group of listeners added there needs its removal here.
    for (int i = 0; i < master->numProcessors(); ++i)
        if (auto* effect = master->processor(i)->inner())
            effect->removeListener(this);
    forEachListenedEntity(master, [this](Entity* e) { e->removeListener(this); });
    if (master->sends() != nullptr)
        master->sends()->removeListener(this);
    listening = false;
}

Entity* Chain::MultiSelection::findEntityOnSlave(Chain* slave, Entity* entity) const
{
    if (slave == nullptr || entity == nullptr || master == nullptr)
        return nullptr;
    // The sends are recognised by identity, before the casts. The result is null when the slave
    // has none, and the caller then skips that slave.
    if (entity == master->sends())
        return slave->sends();
    if (dynamic_cast<Processor*>(entity) != nullptr)
    {
        for (int i = 0; i < slave->numProcessors(); ++i)
            if (sameProcessor(slave->processor(i), entity))
                return slave->processor(i);
        return nullptr;
    }
    auto const* source = dynamic_cast<Modulator*>(entity);
    if (source == nullptr)
        return nullptr;
    Entity* found = nullptr;
    // The walk cannot be stopped early, so the test on found keeps the first match.
    forEachListenedEntity(slave, [&](Entity* e) {
        auto const* m = dynamic_cast<Modulator*>(e);
        if (found == nullptr && m != nullptr && correspond(m, source))
            found = e;
    });
    return found;
}

template <typename F>
void Chain::MultiSelection::forEachSlaveEntity(Entity* entity, F&& f)
{
    if (repeating_S)
        return;
    RepeatScope scope;
    // Runs over a copy, so a callback that adds or removes a slave does not disturb the loop.
    for (auto* slave : std::vector<Chain*>(slaves))
        if (auto* t = findEntityOnSlave(slave, entity))
            f(t);
}

void Chain::MultiSelection::onParameterChanged(Entity* entity, Parameter<int>* p)
{
    // Parameters are paired by id, and an entity without that id is skipped. Unlike the float
    // version, this announces an equal value too.
    forEachSlaveEntity(entity, [p](Entity* t) {
        if (auto* q = t->intParameter(p->id))
        {
            q->value = p->value;
            t->announce(q);
        }
    });
}

void Chain::MultiSelection::onParameterChanged(Entity* entity, Parameter<float>* p)
{
    forEachSlaveEntity(entity, [p](Entity* t) {
        auto* q = t->floatParameter(p->id);
        if (q != nullptr && q->value != p->value)
        {
            q->value = p->value;
            t->announce(q);
        }
    });
}

void Chain::MultiSelection::onBypassChanged(Entity* entity, bool bypassed)
{
    // The notification must be synchronous: it then arrives while repeating_S is still set. A
    // later one would be taken for a new edit.
    forEachSlaveEntity(entity, [bypassed](Entity* t) { t->setBypass(bypassed, juce::sendNotificationSync); });
}

void Chain::MultiSelection::audioProcessorParameterChanged(juce::AudioProcessor* effect, int index, float value)
{
    // Effects may notify from any thread; only a change the user made on the master's
    // effect (its current value equals the notified one) is repeated, once.
    if (repeating_S || effect == nullptr || !juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    auto const& parameters = effect->getParameters();
    if (index < 0 || index >= parameters.size() || parameters[index]->getValue() != value)
        return;
    RepeatScope scope;
    for (auto* slave : slaves)
        for (int i = 0; i < slave->numProcessors(); ++i)
        {
            auto* inner = slave->processor(i)->inner();
            // Compares the dynamic types of the two effects. The break below ends the search at
            // the first match, so each slave is set at most once.
            if (inner == nullptr || typeid(*inner) != typeid(*effect))
                continue;
            auto const& theirs = inner->getParameters();
            // setValue() does not inform the effect's listeners, unlike setValueNotifyingHost().
            if (index < theirs.size())
                theirs[index]->setValue(value);
            break;
        }
}
} // namespace ombrix
